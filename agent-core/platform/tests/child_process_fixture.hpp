// What the tests of child processes share: a fixture that starts the stand-in program alone or
// as a whole tree.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "platform/child_process.hpp"
#include "programs/tests/helper/test_child.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {

inline constexpr std::size_t kKeepAll = std::numeric_limits<std::size_t>::max();

class ChildProcessTest : public ::testing::Test {
 protected:
  ChildSpec spec(std::string program, std::vector<std::string> args,
                 std::optional<std::string> folder = std::nullopt) const {
    ChildSpec made{std::move(program), std::move(args), std::move(folder)};
    if (whole_tree_) {
      made.whole_tree = true;
#ifdef ORVANTA_REAPER_PROGRAM
      made.reaper_program = ORVANTA_REAPER_PROGRAM;
#endif
    }
    return made;
  }

  Result<ChildProcess> start(std::vector<std::string> args,
                             std::optional<std::string> folder = std::nullopt) {
    return ChildProcess::start(io_.get_executor(),
                               spec(orvanta::testing::kTestChild, std::move(args), std::move(folder)));
  }

  // Starts the stand-in and waits for it with both outputs; the start must succeed.
  ChildOutput run(std::vector<std::string> args, std::size_t keep_limit = kKeepAll,
                  std::optional<std::string> folder = std::nullopt) {
    Result<ChildProcess> child = start(std::move(args), std::move(folder));
    EXPECT_TRUE(child.ok()) << child.error();
    if (!child) return {};
    Result<ChildOutput> output = orvanta::testing::run_task(io_, wait_with_output(*child, keep_limit));
    EXPECT_TRUE(output.ok()) << output.error();
    return output ? *output : ChildOutput{};
  }

  json::Json run_json(std::vector<std::string> args, std::optional<std::string> folder = std::nullopt) {
    const ChildOutput output = run(std::move(args), kKeepAll, std::move(folder));
    return json::Json::parse(output.standard_output);
  }

  boost::asio::io_context io_;
  orvanta::testing::TempDir temp_;
  bool whole_tree_ = false;  // started as a whole tree
};

// What holds for every child, started alone or as a whole tree.
class EveryChildTest : public ChildProcessTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { whole_tree_ = GetParam(); }
};

}  // namespace orvanta::platform
