// The developer shell on POSIX: commands run by sh through the stand-in shell, their outputs, time-outs,
// jobs, and the processes they leave behind, which the reaper ends.
#include "agent/dev_shell_call.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/dev_job_call.hpp"
#include "agent/dispatch.hpp"
#include "agent/jobs.hpp"
#include "agent/results.hpp"
#include "agent/tests/dev_shell_call_fixture.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "platform/host_fs.hpp"
#include "programs/program_resolution.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::agent {

using state::State;
using state::update_state;

namespace {

using json::Json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

// A command whose processes the agent could not end is not started.
TEST_F(DevShellTest, WithoutTheReaperProgramNoCommandStarts) {
  agent = make_agent(search_path_with(shells.str()), "");
  const std::string ran = home.at("ran");
  for (const bool in_background : {false, true}) {
    EXPECT_EQ(refusal(Json{{"command", "touch '" + ran + "'"}, {"background", in_background}}),
              "powershell could not be started: " + platform::os_error_text(ENOENT));
  }
  std::this_thread::sleep_for(300ms);  // time for a started command to have left its mark
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_EQ(list_jobs(*agent->jobs), Json::array());
}

TEST_F(DevShellTest, AFinishedCommandGivesItsCodeAndOutputs) {
  testing::LogCapture log;
  const Json done = result(Json{{"command", "printf out; printf 'e\\377r' >&2; exit 3"}});
  EXPECT_EQ(done, (Json{{"exit_code", 3}, {"stdout", "out"}, {"stderr", "e" + kBad + "r"}}));
  EXPECT_EQ(result(Json{{"command", "kill -9 $$"}})["exit_code"], -9);
  EXPECT_EQ(result(Json{{"command", "exit 0"}, {"background", "true"}})["exit_code"], 0);  // not a job
  const std::vector<std::string> events = log.events("dev_shell");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NE(events[0].find("shell=\"powershell\" background=false"), std::string::npos) << events[0];
}

TEST_F(DevShellTest, LongOutputsAreCutEachOnItsOwn) {
  const Json flood = result(
      Json{{"command", "head -c 6000000 /dev/zero | tr '\\0' o; head -c 30000 /dev/zero | tr '\\0' e >&2"}});
  EXPECT_EQ(flood["stdout"], std::string(30000, 'o') + "\n\u2026[cut at 30000 characters]");
  EXPECT_EQ(flood["stderr"], std::string(30000, 'e'));
  // Characters of four bytes: what is kept of the output still gives the first 30000 whole.
  const Json wide = result(
      Json{{"command", "i=0; while [ $i -lt 31000 ]; do printf '\\360\\237\\230\\200'; i=$((i+1)); done"}});
  std::string faces;
  for (int i = 0; i < 30000; ++i) faces += "\U0001F600";
  EXPECT_EQ(wide["stdout"], faces + "\n\u2026[cut at 30000 characters]");
}

TEST_F(DevShellTest, ATimeOutStopsEveryProcessOfTheCommand) {
  const std::string inner = testing::unique_sleep_seconds();
  const std::string outer = testing::unique_sleep_seconds();
  EXPECT_EQ(refusal(Json{{"command", "sleep " + inner + " & sleep " + outer}, {"timeout_secs", 1}}),
            "The command did not finish within 1 seconds and was stopped. Run a longer one in the background "
            "(\"background\": true).");
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(inner); }));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(outer); }));

  // A shell that ends while what it started still holds its outputs runs into the time-out too,
  // and what it started is stopped with it.
  const std::string left = testing::unique_sleep_seconds();
  EXPECT_EQ(refusal(Json{{"command", "sleep " + left + " & exit 0"}, {"timeout_secs", 1}}).substr(0, 48),
            "The command did not finish within 1 seconds and ");
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(left); }));
}

TEST_F(DevShellTest, AnAbortedCallStopsEveryProcessOfTheCommand) {
  const std::string inner = testing::unique_sleep_seconds();
  const std::string outer = testing::unique_sleep_seconds();
  auto task = [](Agent* target, Json args) -> async::Task<void> {
    (void)co_await dispatch_call(*target, "dev_shell", std::move(args));
  };
  const async::TaskHandle handle = async::spawn(
      agent->executor, task(agent.get(), Json{{"command", "sleep " + inner + " & sleep " + outer}}));
  ASSERT_TRUE(testing::eventually([&] { return testing::process_with_argument(outer); }));
  ASSERT_TRUE(testing::process_with_argument(inner));
  handle.abort();
  EXPECT_TRUE(testing::eventually([&] { return handle.finished(); }));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(inner); }));
  EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(outer); }));
}

TEST_F(DevShellTest, ABackgroundCommandBecomesAJob) {
  testing::LogCapture log;
  const Json started = result(
      Json{{"command", "printf 'done \\303\\251'; exit 4"}, {"background", true}, {"timeout_secs", 1}});
  std::vector<std::string> keys;
  for (const auto& [key, value] : started.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"job", "status", "note"}));
  EXPECT_EQ(started["status"], "running");
  EXPECT_EQ(started["note"], "Started in the background: read its output with dev_job.");
  const std::string id = started["job"];
  ASSERT_TRUE(testing::eventually([&] { return job_output(id)["status"] == "exited"; }));
  ASSERT_TRUE(testing::eventually([&] { return job_output(id)["output"] == "done \u00e9"; }));
  EXPECT_EQ(job_output(id)["exit_code"], 4);
  EXPECT_EQ(job_output(id)["command"], "printf 'done \\303\\251'; exit 4");
  ASSERT_EQ(log.events("dev_shell").size(), 1u);
  EXPECT_NE(log.events("dev_shell")[0].find("background=true"), std::string::npos);

  // The time limit does not apply in the background.
  const std::string marker = testing::unique_sleep_seconds();
  const std::string long_one = result(
      Json{{"command", "sleep 2; exec sleep " + marker}, {"background", true}, {"timeout_secs", 1}})["job"];
  EXPECT_TRUE(testing::eventually([&] { return testing::process_with_argument(marker); }));
  EXPECT_EQ(job_output(long_one)["status"], "running");
}

// With eight jobs running, a ninth command is refused before it starts: it never runs at all.
TEST_F(DevShellTest, TheJobLimitIsCheckedBeforeTheCommandStarts) {
  std::vector<std::string> markers;
  for (int i = 0; i < 8; ++i) {
    markers.push_back(testing::unique_sleep_seconds());
    ASSERT_FALSE(background("exec sleep " + markers.back()).empty());
  }
  const std::string ran = home.at("ninth-ran");
  EXPECT_EQ(refusal(Json{{"command", "touch '" + ran + "'; exec sleep 1000"}, {"background", true}}),
            "8 jobs are running already: stop one (dev_job) first.");
  EXPECT_EQ(list_jobs(*agent->jobs).size(), 8u);
  stop_all_jobs(*agent->jobs);
  for (const std::string& marker : markers) {
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(marker); }));
  }
  std::this_thread::sleep_for(300ms);  // time for a started ninth command to have left its mark
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_FALSE(background("exit 0").empty());  // stopped jobs no longer count
}

// Stopping a job, turning developer access off and pausing each stop the job's whole process
// group: nothing the command started keeps running.
TEST_F(DevShellTest, EveryStopOfAJobStopsWhatItStarted) {
  const std::vector<std::string> ways = {"stop", "access off", "pause"};
  for (const std::string& way : ways) {
    const std::string inner = testing::unique_sleep_seconds();
    const std::string outer = testing::unique_sleep_seconds();
    const std::string id = background("sleep " + inner + " & sleep " + outer);
    ASSERT_TRUE(testing::eventually([&] { return testing::process_with_argument(outer); })) << way;
    ASSERT_TRUE(testing::process_with_argument(inner)) << way;
    if (way == "stop") {
      EXPECT_EQ(run_dev_job(*agent, Json{{"action", "stop"}, {"job", id}})->at("stopped"), true);
    } else if (way == "access off") {
      set_dev_access(*agent, false);
    } else {
      harness.run(apply_paused(agent, true));
    }
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(inner); })) << way;
    EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(outer); })) << way;
    update_state(agent->store, [](State& state) {
      state.paused = false;
      state.dev_access = true;
    });
    EXPECT_TRUE(testing::eventually([&] { return job_output(id)["status"] == "stopped"; })) << way;
  }
}

// The ways a command leaves a process behind that no process group holds: each leftover carries a
// mark of its own. Those that keep the command's outputs open keep a foreground call waiting.
struct Escape {
  std::string name;
  std::string mark;
  std::string command;
  bool holds_outputs = true;
};

std::vector<Escape> escapes() {
  std::vector<Escape> made;
  const auto add = [&](std::string name, const std::string& before, const std::string& after,
                       bool holds_outputs) {
    const std::string mark = testing::unique_sleep_seconds();
    made.push_back({std::move(name), mark, before + mark + after, holds_outputs});
  };
  add("a session of its own, waited for", "setsid sleep ", " & wait", true);
  add("a session of its own, not waited for", "setsid -f sleep ", "", true);
  add("a session of its own, outputs closed", "setsid -f sleep ", " </dev/null >/dev/null 2>&1", false);
  add("fork, new session, fork", "(setsid sh -c 'sleep ", " & exit 0' &); exit 0", true);
  add("a shell that ended first", "(sleep 0.1; exec sleep ", ") & exit 0", true);
  return made;
}

// Every end of a command, in the foreground and in the background, ends what it left behind.
TEST_F(DevShellTest, NothingACommandLeavesBehindOutlivesItsEnd) {
  const std::vector<std::string> ends = {"its end or time-out", "cancel", "stop", "access off", "pause"};
  for (const std::string& end : ends) {
    for (const Escape& escape : escapes()) {
      const std::string label = escape.name + ", " + end;
      if (end == "its end or time-out") {
        const CallOutcome outcome = call(Json{{"command", escape.command}, {"timeout_secs", 1}});
        EXPECT_EQ(static_cast<bool>(outcome), !escape.holds_outputs) << label;
        // Ended before the answer, not after it.
        EXPECT_FALSE(testing::process_with_argument(escape.mark)) << label;
        continue;
      }
      if (end == "cancel") {
        if (!escape.holds_outputs) continue;  // it has ended before it could be cancelled
        auto task = [](Agent* target, Json args) -> async::Task<void> {
          (void)co_await dispatch_call(*target, "dev_shell", std::move(args));
        };
        const async::TaskHandle handle =
            async::spawn(agent->executor, task(agent.get(), Json{{"command", escape.command}}));
        ASSERT_TRUE(testing::eventually([&] { return testing::process_with_argument(escape.mark); }))
            << label;
        handle.abort();
        EXPECT_TRUE(testing::eventually([&] { return handle.finished(); })) << label;
        EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(escape.mark); }))
            << label;
        continue;
      }
      const std::string id = background(escape.command);
      ASSERT_TRUE(testing::eventually([&] { return testing::process_with_argument(escape.mark); })) << label;
      EXPECT_EQ(job_output(id)["status"], "running") << label;
      if (end == "stop") {
        EXPECT_EQ(run_dev_job(*agent, Json{{"action", "stop"}, {"job", id}})->at("stopped"), true) << label;
      } else if (end == "access off") {
        set_dev_access(*agent, false);
      } else {
        harness.run(apply_paused(agent, true));
      }
      EXPECT_TRUE(testing::eventually([&] { return !testing::process_with_argument(escape.mark); })) << label;
      update_state(agent->store, [](State& state) {
        state.paused = false;
        state.dev_access = true;
      });
      EXPECT_TRUE(testing::eventually([&] { return job_output(id)["status"] == "stopped"; })) << label;
    }
  }
}

// A job runs while anything its command started runs, after its shell has ended; once the last
// process has ended by itself it has exited, with its shell's exit code.
TEST_F(DevShellTest, AJobRunsUntilTheLastProcessOfItsCommandEnds) {
  const std::string go = home.at("go");
  const std::string id = background("sh -c 'while [ ! -e \"$0\" ]; do sleep 0.02; done; echo left' '" + go +
                                    "' & echo ended; exit 5");
  ASSERT_TRUE(testing::eventually([&] { return job_output(id)["output"] == "ended\n"; }));
  std::this_thread::sleep_for(100ms);  // time for the shell's end to have been seen, were it the job's
  EXPECT_EQ(job_output(id)["status"], "running");
  home.write("go", "");
  ASSERT_TRUE(testing::eventually([&] { return job_output(id)["status"] == "exited"; }));
  EXPECT_EQ(job_output(id)["exit_code"], 5);
  EXPECT_TRUE(testing::eventually([&] { return job_output(id)["output"] == "ended\nleft\n"; }));
}

}  // namespace
}  // namespace orvanta::agent
