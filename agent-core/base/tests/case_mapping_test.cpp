// The case rules of the program's own Unicode tables, the same on every system (the system's own
// case mapping differs: Windows maps no final sigma, and neither ß nor İ as Unicode does).
#include <string>

#include <gtest/gtest.h>

#include "base/text.hpp"

namespace orvanta {
namespace {

TEST(CaseMapping, GivesUnicodesFullMappings) {
  struct Case {
    const char* text;
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"ΣΑΣ ΟΔΟΣ", "σας οδος", "ΣΑΣ ΟΔΟΣ"},  // a final sigma ends a word
      {"ΣΑΣΑ Σ", "σασα σ", "ΣΑΣΑ Σ"},        // inside a word, and alone, it is none
      {"İstanbul", "i\u0307stanbul", "İSTANBUL"},
      {"ıi", "ıi", "II"},
      {"Straße", "straße", "STRASSE"},
      {"ǅemal", "ǆemal", "ǄEMAL"},
      {"ﬁ", "ﬁ", "FI"},
      {"𐐨𐐀", "𐐨𐐨", "𐐀𐐀"},  // beyond the BMP
      {"ASCII 123", "ascii 123", "ASCII 123"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::to_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(text::to_upper(c.text), c.upper) << c.text;
  }
}

}  // namespace
}  // namespace orvanta
