#include "programs/sed_script.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace orvanta::programs {
namespace {

// Each script as GNU sed compiles it: true where it holds the e command or the e flag of s (the
// rows that sed --sandbox refuses for it) or cannot be read to its end, false where the letter e
// only stands in a regex, a replacement, a text, a label, a file name or a comment.
TEST(SedScript, FindsTheECommandAndFlagWhereSedReadsThem) {
  struct Case {
    std::string_view script;
    bool runs;
  };
  const std::vector<Case> cases = {
      {"e", true},
      {"1e id", true},
      {"$!e id", true},
      {"/x/,+2e id", true},
      {"0~3 e id", true},
      {"\\,e,e id", true},
      {"/a\\/e/e id", true},
      {"p;e id", true},
      {"p\ne", true},
      {"{p;{e id}}", true},
      {"s/x/y/e", true},
      {"s/x/y/gpe", true},
      {"s|a\\|e|x|2e", true},
      {"s/x/y/;e", true},
      {"y/ab/cd/;e", true},
      {":a;e", true},
      {"b end;e", true},
      {"1a text\ne", true},
      {"a\\\ntext\\\nmore\ne", true},
      {"s/x/y/ #c\ne", true},
      {"s/x", true},  // cannot be read to its end
      {"/unterminated", true},
      {"1k", true},   // no such command
      {"p x", true},  // more after a command
      {"", false},
      {"p", false},
      {"1,5d", false},
      {"s/e/E/g", false},
      {"s/x/e/", false},
      {"s/a\\/e/b/", false},
      {"s/x/y/w e", false},
      {"y/e/E/", false},
      {"/e/d", false},
      {"\\,e,d", false},
      {"1a e", false},
      {"1i\\\ne id", false},
      {"c e", false},
      {":e", false},
      {"b e", false},
      {"t e", false},
      {"r e", false},
      {"w e", false},
      {"# e", false},
      {"#n\np", false},
      {"$!N;/^\\(.*\\)\\n\\1$/!P;D", false},
      {"/begin/,/end/{/x/!p}", false},
      {"q 5", false},
      {"l 70", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sed_script_runs_commands(c.script), c.runs) << c.script;
  }
}

}  // namespace
}  // namespace orvanta::programs
