// What the guard's tests share: the reasons the guard gives, and a table check of its verdicts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/host_texts.hpp"
#include "programs/any_program_guard.hpp"

namespace orvanta::programs::guard_cases {

inline constexpr std::string_view kShell = "it is a shell or script host, which would run any command";
// This reason and the next come from kHostTexts, so new wording there reaches the tests by itself.
// The reasons written out here must be changed together with the guard's text.
inline constexpr std::string_view kDisk = kHostTexts.disk_reason;
inline constexpr std::string_view kSettings = kHostTexts.settings_reason;
inline constexpr std::string_view kDelete = "it deletes files outright";
inline constexpr std::string_view kShutDown = "it would shut down or sign out of this PC";
inline constexpr std::string_view kInline =
    "code given inline to an interpreter is not run; run a script file instead";
inline constexpr std::string_view kRobocopy = "those robocopy arguments delete or move files";
inline constexpr std::string_view kGit = "those git arguments throw work away";

// Rows are filled by position: path, arguments, stem, reason.
struct Case {
  std::string path;
  std::vector<std::string> args;
  std::string stem;         // the name the refusal gives; empty when the program may run
  std::string_view reason;  // empty when the program may run
};

inline std::string shown(const Case& c) {
  std::string line = c.path;
  for (const std::string& arg : c.args) line += " [" + arg + "]";
  return line;
}

using Guard =
    std::function<std::optional<std::string>(const std::string& path, const std::vector<std::string>& args)>;

// The reason alone decides what a row expects; when it is empty, the stem is not looked at.
inline void expect_judged(const Guard& guard, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::optional<std::string> refusal = guard(c.path, c.args);
    if (c.reason.empty()) {
      EXPECT_FALSE(refusal) << shown(c) << ": " << refusal.value_or("");
      continue;
    }
    // A failed assertion leaves this function, so later rows go unchecked, but the refusal is
    // never read when it holds no value.
    ASSERT_TRUE(refusal) << shown(c);
    // The quotes make the stem match in full: a row expecting 'pwsh' fails if the refusal names
    // 'pwsh7'.
    const std::string judged = "'" + c.stem + "' when the AI chooses it: " + std::string(c.reason) + ".";
    EXPECT_NE(refusal->find(judged), std::string::npos) << shown(c) << ": " << *refusal;
  }
}

inline void expect_judged(const GuardFlavor& flavor, const std::vector<Case>& cases) {
  expect_judged(
      [&flavor](const std::string& path, const std::vector<std::string>& args) {
        // The flavor is captured by reference, which is enough because the guard is called only
        // before expect_judged returns.
        return guard_any_program(flavor, path, args);
      },
      cases);
}

}  // namespace orvanta::programs::guard_cases
