// The whole link against the stand-in cloud: pairing through the run loop, calls run and
// answered, cancelled, paused, and poll answers the agent cannot use.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "agent/call_gates.hpp"
#include "agent/cloud_api.hpp"
#include "agent/dev_job_call.hpp"
#include "agent/jobs.hpp"
#include "agent/results.hpp"
#include "agent/run_loop.hpp"
#include "agent/tests/host_programs.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "base/host_texts.hpp"
#include "platform/host_paths.hpp"
#include "platform/path_text.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::agent {

using state::Link;
using state::snapshot_state;
using state::State;
using state::update_state;

namespace {

using json::Json;
using namespace std::chrono_literals;
using tools::Endpoint;
using tools::Fault;

const Json kPausedBody = Json{{"ok", false}, {"error", std::string(kPausedSentence)}};

class LinkEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AgentConfig settings = h.config();
#ifdef _WIN32
    // Wine makes no links: a copy of its own. Windows holds a whole tree in a job object, no reaper.
    std::filesystem::copy_file(platform::path_from_utf8(ORVANTA_STAND_IN_SHELL),
                               shells.path() / L"powershell.exe");
#else
    std::filesystem::create_symlink(ORVANTA_STAND_IN_SHELL, shells.at("powershell"));
    settings.reaper_program = ORVANTA_REAPER_PROGRAM;
#endif
    const platform::PathFlavor& host = platform::host_path_flavor();
    std::vector<std::string> search = host.split_search_path(*settings.search_path);
    search.insert(search.begin(), shells.str());
    settings.search_path = host.join_search_path(search).value();
    settings.poll_slack = 1000ms;
    agent = h.make_agent(settings);
    h.start_run_loop(agent);
    link = h.pair(agent);
    ASSERT_TRUE(testing::eventually([&] { return snapshot_state(agent->store).link->agent.has_value(); }));
  }

  tools::StandInCloud& cloud() { return h.cloud; }

  void queue(const std::string& id, const std::string& op, Json args = nullptr) {
    Json call{{"id", id}, {"op", op}};
    if (!args.is_null()) call["args"] = std::move(args);
    ASSERT_TRUE(cloud().queue_call(link.id, call));
  }

  Json result_of(const std::string& id) {
    const std::vector<Json> results = cloud().wait_for_results(id, 1, 30s);
    EXPECT_EQ(results.size(), 1u) << id;
    return results.empty() ? Json() : results[0];
  }

  std::size_t running_calls() {
    const auto shared = agent->shared.lock();
    return shared->calls.size();
  }

  testing::TempDir shells;  // the stand-in shell, as powershell
  testing::LinkHarness h;
  AgentPtr agent;
  Link link;
};

TEST_F(LinkEndToEndTest, CallsAreRunAndAnswered) {
  queue("c-ping", "ping");
  queue("bad id", "ping");
  queue("c-none", "");
  EXPECT_EQ(json::compact(result_of("c-ping")), R"({"ok":true,"result":{"pong":true}})");
  EXPECT_EQ(result_of("c-none"),
            (Json{{"ok", false},
                  {"error", "Orvanta Agent for " + std::string(kHostTexts.system_name) + " cannot do ''."}}));
  EXPECT_TRUE(cloud().results("bad id").empty());

  update_state(agent->store, [](State& state) { state.any_program = true; });
#ifdef _WIN32
  // The stand-in program, the one program on the search path there, prints what it is given.
  queue("c-run", "program_run", Json{{"program", "sleep"}, {"args", Json::array({"print", "a b-7", ""})}});
#else
  queue("c-run", "program_run", Json{{"program", "printf"}, {"args", Json::array({"%s-%s", "a b", 7})}});
#endif
  EXPECT_EQ(json::compact(result_of("c-run")),
            R"({"ok":true,"result":{"exit_code":0,"stdout":"a b-7","stderr":""}})");
  EXPECT_TRUE(testing::eventually([&] { return running_calls() == 0; }));
}

TEST_F(LinkEndToEndTest, ACancelledCallStopsItsProgramAndIsNotAnswered) {
  update_state(agent->store, [](State& state) { state.any_program = true; });
  const testing::LongSleep sleep;
  testing::LogCapture log;
  queue("c-long", "program_run", Json{{"program", "sleep"}, {"args", sleep.args()}});
  ASSERT_TRUE(testing::eventually([&] { return sleep.running(); }));
  ASSERT_TRUE(cloud().cancel_call(link.id, "c-long"));
  EXPECT_TRUE(testing::eventually([&] { return sleep.ended(); }));
  EXPECT_TRUE(testing::eventually([&] { return running_calls() == 0; }));
  EXPECT_EQ(log.events("call_cancelled").size(), 1u);
  queue("c-after", "ping");
  result_of("c-after");
  EXPECT_TRUE(cloud().results("c-long").empty());
}

// A job whose shell ended at once while what it started runs on is still running, and the
// cloud's stop ends all of it.
TEST_F(LinkEndToEndTest, TheCloudsStopOfAJobEndsWhatItsShellLeftRunning) {
  update_state(agent->store, [](State& state) { state.dev_access = true; });
  const testing::LongSleep sleep;
  queue("c-job", "dev_shell", Json{{"command", sleep.left_by_shell()}, {"background", true}});
  const std::string id = result_of("c-job")["result"].value("job", std::string());
  ASSERT_TRUE(testing::eventually([&] { return sleep.running(); }));
  queue("c-look", "dev_job", Json{{"job", id}});
  EXPECT_EQ(result_of("c-look")["result"]["status"], "running");

  queue("c-stop", "dev_job", Json{{"action", "stop"}, {"job", id}});
  EXPECT_EQ(result_of("c-stop"), (Json{{"ok", true}, {"result", {{"job", id}, {"stopped", true}}}}));
  EXPECT_TRUE(testing::eventually([&] { return sleep.ended(); }));
  EXPECT_TRUE(testing::eventually([&] {
    return run_dev_job(*agent, Json{{"job", id}}).value()["status"] == "stopped";
  }));
}

TEST_F(LinkEndToEndTest, PausingAnswersTheRunningCallsAndTellsTheCloud) {
  update_state(agent->store, [](State& state) { state.any_program = true; });
  const testing::LongSleep sleep;
  queue("c-long", "program_run", Json{{"program", "sleep"}, {"args", sleep.args()}});
  ASSERT_TRUE(testing::eventually([&] { return sleep.running(); }));

  h.harness.run(apply_paused(agent, true));
  EXPECT_EQ(result_of("c-long"), kPausedBody);
  EXPECT_TRUE(testing::eventually([&] { return sleep.ended(); }));
  EXPECT_TRUE(testing::eventually([&] { return cloud().links().at(0).last_status["paused"] == true; }));

  queue("c-paused", "program_run", Json{{"program", testing::found_program("true")}});
  queue("c-ping", "ping");
  EXPECT_EQ(result_of("c-paused"), kPausedBody);
  EXPECT_EQ(result_of("c-ping")["ok"], true);

  h.harness.run(apply_paused(agent, false));
  // Queued only once the poll sent after the wake-up is at the cloud: a call handed to the
  // abandoned poll's answer would be dropped with it.
  ASSERT_TRUE(testing::eventually([&] { return cloud().links().at(0).last_status["paused"] == false; }));
  queue("c-again", "program_run", Json{{"program", testing::found_program("true")}});
  EXPECT_EQ(result_of("c-again")["ok"], true);
}

TEST_F(LinkEndToEndTest, UnusablePollAnswersFailCleanlyAndThePairingStays) {
  Fault slow;
  slow.kind = Fault::Kind::delay;
  slow.delay = 5s;  // beyond the poll's 1 s wait and 1 s slack
  Fault huge;
  huge.kind = Fault::Kind::oversized_body;
  huge.size = kPollAnswerMaxBody + 1;
  const auto answered = [](int status, std::string body) {
    Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
  };
  const auto of_kind = [](Fault::Kind kind) {
    Fault fault;
    fault.kind = kind;
    return fault;
  };
  const std::string unreachable = "Orvanta Cloud could not be reached.";
  const std::string unreadable = "Orvanta Cloud's answer could not be read.";
  struct Case {
    Fault fault;
    std::string sentence;
    int count = 1;
  };
  const std::vector<Case> cases = {
      {of_kind(Fault::Kind::broken_body), unreachable},
      {answered(200, R"({"state":"paired","calls":[)"), unreachable},
      {answered(200, "<html>hello</html>"), unreachable},
      {answered(200, R"({"state":"PAIRED"})"), unreadable},
      {answered(200, "[]"), unreadable},
      {answered(200, "{}"), unreadable},
      {answered(200, R"({"state":7})"), unreadable},
      {answered(204, ""), "Orvanta Cloud answered 204."},
      {answered(302, ""), "Orvanta Cloud answered 302."},
      // The client sends a request again once when a kept-open connection closes unanswered.
      {of_kind(Fault::Kind::drop), unreachable, 2},
      {huge, unreachable},
      {slow, "Orvanta Cloud did not answer in time."},
  };
  for (const Case& c : cases) {
    testing::LogCapture log;
    cloud().inject_fault(Endpoint::poll, c.fault, c.count);
    ASSERT_TRUE(testing::eventually([&] { return !log.events("poll_failed").empty(); }, 30s)) << c.sentence;
    EXPECT_NE(log.events("poll_failed")[0].find("error=" + c.sentence + " failures=1"), std::string::npos)
        << log.events("poll_failed")[0];
    // The next poll succeeds before the next fault, so each failure is the first of its row.
    ASSERT_TRUE(testing::eventually(
        [&] {
          const auto shared = agent->shared.lock();
          return shared->connected;
        },
        30s));
  }
  EXPECT_TRUE(snapshot_state(agent->store).link);
  queue("c-after", "ping");
  EXPECT_EQ(result_of("c-after")["ok"], true);
}

}  // namespace
}  // namespace orvanta::agent
