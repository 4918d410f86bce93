// The job table on POSIX: a command's processes that left its session still end with the job.
#include <gtest/gtest.h>

#include <string>

#include "agent/jobs.hpp"
#include "agent/tests/jobs_fixture.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "testing/process_marks.hpp"

namespace orvanta::agent {
namespace {

// Stopping a job stops what its command started too, a process in a session of its own
// included, so nothing keeps running or holds its pipes.
TEST_F(JobsTest, StoppingAJobStopsWhatItsCommandStartedInASessionOfItsOwn) {
  const std::string inner = testing::unique_sleep_seconds();
  const std::string outer = testing::unique_sleep_seconds();
  const std::string script = "setsid sleep " + inner + " & sleep " + outer;
  const std::string id = start(script, "/bin/sh", {"-c", script});
  ASSERT_TRUE(testing::eventually([&] { return testing::process_with_argument(inner); }));
  ASSERT_TRUE(stop_job(table, id));
  EXPECT_TRUE(ends_as(id, JobState::Stopped));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(inner); }));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(outer); }));
}

}  // namespace
}  // namespace orvanta::agent
