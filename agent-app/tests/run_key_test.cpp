/*
 * Checks the plain rules for starting the program at sign-in: the names of the registry key and
 * value, the command text written there, and how a stored value is judged on or off and what
 * turning off then does, with the values passed in directly.
 */
#include "run_key.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace orvanta::shell::run_key {
namespace {

TEST(RunKey, NamesTheValueAndQuotesTheProgramPath) {
  EXPECT_EQ(kKeyPath, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(kValueName, "Orvanta Agent");
  EXPECT_EQ(value_data("C:\\Users\\Ana\\AppData\\Local\\Orvanta Agent\\orvanta-agent.exe"),
            "\"C:\\Users\\Ana\\AppData\\Local\\Orvanta Agent\\orvanta-agent.exe\"");
  // A path without spaces is quoted as well.
  EXPECT_EQ(value_data("C:\\agent.exe"), "\"C:\\agent.exe\"");
}

TEST(RunKey, OnExactlyWhenTheValueIsText) {
  struct Case {
    std::optional<Value> value;
    bool on;
    OffStep off;
  };
  // Empty text still counts as on, so turning off deletes it; an absent value leaves nothing to
  // delete.
  const std::vector<Case> cases = {
      {std::nullopt, false, OffStep::Nothing},
      {Value{ValueKind::Text, "\"C:\\agent.exe\""}, true, OffStep::DeleteValue},
      {Value{ValueKind::Text, ""}, true, OffStep::DeleteValue},
      {Value{ValueKind::ExpandableText, "%LOCALAPPDATA%\\agent.exe"}, true, OffStep::DeleteValue},
      // A value of that name that is not text counts as off, and turning off leaves it alone.
      {Value{ValueKind::Other, ""}, false, OffStep::Nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counts_as_on(c.value), c.on);
    EXPECT_EQ(off_step(c.value), c.off);
  }
}

}  // namespace
}  // namespace orvanta::shell::run_key
