// What the tests of the job table share: a table on the agent's runtime, and commands started as
// dev_shell starts them, as whole trees.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/jobs.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "platform/child_process.hpp"

namespace orvanta::agent {

class JobsTest : public ::testing::Test {
 protected:
  // A command started as dev_shell starts one: as a whole tree.
  platform::ChildProcess child(const std::string& program, std::vector<std::string> args) {
    platform::ChildSpec spec{program, std::move(args), {}};
    spec.whole_tree = true;
#ifdef ORVANTA_REAPER_PROGRAM
    spec.reaper_program = ORVANTA_REAPER_PROGRAM;
#endif
    Result<platform::ChildProcess> started =
        platform::ChildProcess::start(harness.runtime().executor(), spec);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    return std::move(started).value();
  }

  // Starts a job, shown as `command`, that runs `program` with `args`; gives its id.
  std::string start(const std::string& command, const std::string& program, std::vector<std::string> args) {
    Result<std::string> id = start_job(table, command, child(program, std::move(args)), table.generation());
    EXPECT_TRUE(id) << (id ? "" : id.error());
    return id ? *id : std::string();
  }

  JobState state_of(const std::string& id) { return find_job(table, id)->status().state; }

  bool ends_as(const std::string& id, JobState state) {
    return testing::eventually([&] { return state_of(id) == state; });
  }

  void TearDown() override { stop_all_jobs(table); }

  testing::AgentHarness harness;
  JobTable table;
};

}  // namespace orvanta::agent
