#include "agent/results.hpp"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/call_gates.hpp"
#include "agent/dispatch.hpp"
#include "agent/jobs.hpp"
#include "agent/tests/host_programs.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "base/host_texts.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::Link;
using state::load_state;
using state::snapshot_state;
using state::State;
using state::StateStore;
using state::update_state;

namespace {

using json::Json;
using namespace std::chrono_literals;
using tools::Endpoint;
using tools::Fault;

Fault answered(int status, std::string body = "") {
  Fault fault;
  fault.status = status;
  fault.body = std::move(body);
  return fault;
}

const Json kPausedBody = Json{{"ok", false}, {"error", std::string(kPausedSentence)}};

class ResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AgentConfig settings = link_harness.config();
    settings.search_path = testing::sleep_search_path();
    agent = link_harness.make_agent(std::move(settings));
    link = link_harness.pair(agent);
    secret = link_harness.harness.secrets().secret().value();
    testing::wake_fired(*agent);  // the pairing's own wake-up
  }

  tools::StandInCloud& cloud() { return link_harness.cloud; }

  void post(const std::string& call_id, const Json& body) {
    link_harness.harness.run(post_result(*agent, link, secret, call_id, body));
  }

  // Starts a call's task and enters it in the call table, as a poll answer does.
  void start_call(CloudCall call, CallWork work = dispatch_call) {
    const auto shared = agent->shared.lock();
    agent::start_call(shared, agent, link, secret, std::move(call), work);
  }

  std::size_t running_calls() {
    const auto shared = agent->shared.lock();
    return shared->calls.size();
  }

  testing::LinkHarness link_harness;
  AgentPtr agent;
  Link link;
  std::string secret;
};

TEST(ResultBody, PutsOkFirst) {
  EXPECT_EQ(json::compact(result_body(Json{{"pong", true}})), R"({"ok":true,"result":{"pong":true}})");
  EXPECT_EQ(json::compact(result_body(fail("No."))), R"({"ok":false,"error":"No."})");
}

TEST_F(ResultsTest, APostGoesToTheCallsResultAddressWithTheSecret) {
  testing::LogCapture log;
  post("call-1", result_body(Json{{"pong", true}}));
  const std::vector<Json> results = cloud().results("call-1");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(json::compact(results[0]), R"({"ok":true,"result":{"pong":true}})");
  const tools::RequestRecord request = cloud().requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/v1/agent-links/" + link.id + "/calls/call-1/result");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + secret);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_TRUE(log.events("result_not_sent").empty());
}

TEST_F(ResultsTest, DeliveredAnswersEndThePostAndOthersAreTriedThreeTimes) {
  struct Case {
    std::vector<Fault> faults;
    std::size_t requests;
    std::vector<std::string> errors;  // of the warnings, in order
  };
  const std::string answered_500 = "Orvanta Cloud answered 500.";
  const std::vector<Case> cases = {
      {{answered(204, "")}, 1, {}},
      {{answered(404, "{}")}, 1, {}},
      {{answered(299, "{}")}, 1, {}},
      {{answered(500, "{}"), answered(500, "{}"), answered(500, "{}")},
       3,
       {answered_500, answered_500, answered_500}},
      {{answered(503, R"({"detail":" Busy. "})"), answered(302, ""), answered(401, "")},
       3,
       {" Busy. ", "Orvanta Cloud answered 302.", "Orvanta Cloud answered 401."}},
      {{answered(410, ""), answered(500, "")}, 3, {"Orvanta Cloud answered 410.", answered_500}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string call_id = "call-" + std::to_string(++n);
    for (const Fault& fault : c.faults) cloud().inject_fault(Endpoint::result, fault);
    const std::size_t before = cloud().request_count(Endpoint::result);
    testing::LogCapture log;
    post(call_id, result_body(Json{{"pong", true}}));
    EXPECT_EQ(cloud().request_count(Endpoint::result) - before, c.requests) << call_id;
    const std::vector<std::string> warnings = log.events("result_not_sent");
    ASSERT_EQ(warnings.size(), c.errors.size()) << call_id;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find(" WARN agent_core::agent: result_not_sent call=\"" + call_id +
                                 "\" attempt=" + std::to_string(i) + " error=" + c.errors[i]),
                std::string::npos)
          << warnings[i];
    }
  }
}

TEST_F(ResultsTest, AResultThatCannotBeSentIsGivenUpAfterThreeAttempts) {
  Link gone = link;
  gone.cloud_url = testing::unused_local_url();
  testing::LogCapture log;
  link_harness.harness.run(post_result(*agent, gone, secret, "call-1", kPausedBody));
  const std::vector<std::string> warnings = log.events("result_not_sent");
  ASSERT_EQ(warnings.size(), 3u);
  for (const std::string& warning : warnings) {
    EXPECT_NE(warning.find("error=Orvanta Cloud could not be reached."), std::string::npos) << warning;
  }
}

TEST_F(ResultsTest, ACallPostsItsOutcomeAndLeavesTheTable) {
  start_call(CloudCall{"c-ping", "ping", nullptr});
  start_call(CloudCall{"c-nope", "nope", Json::object()});
  EXPECT_EQ(json::compact(cloud().wait_for_results("c-ping", 1, 20s).at(0)),
            R"({"ok":true,"result":{"pong":true}})");
  EXPECT_EQ(json::compact(cloud().wait_for_results("c-nope", 1, 20s).at(0)),
            R"({"ok":false,"error":"Orvanta Agent for )" + std::string(kHostTexts.system_name) +
                R"( cannot do 'nope'."})");
  EXPECT_TRUE(testing::eventually([&] { return running_calls() == 0; }));
}

TEST_F(ResultsTest, ACallWhoseResultIsNotDeliveredStillLeavesTheTable) {
  for (int i = 0; i < 3; ++i) cloud().inject_fault(Endpoint::result, answered(500, ""));
  testing::LogCapture log;
  start_call(CloudCall{"c-1", "ping", nullptr});
  EXPECT_TRUE(testing::eventually([&] { return running_calls() == 0; }));
  EXPECT_EQ(log.events("result_not_sent").size(), 3u);
  EXPECT_EQ(cloud().request_count(Endpoint::result), 3u);
}

// Work that ends by an exception, at once or after a wait, is answered with the fault and logged,
// and its call leaves the table; only the task's own abort ends a call unanswered.
async::Task<CallOutcome> throws_at_once(Agent&, std::string, Json) {
  throw std::runtime_error("the work broke");
  co_return Json(nullptr);
}
async::Task<CallOutcome> throws_after_a_wait(Agent&, std::string, Json) {
  co_await async::sleep_for(20ms);
  throw std::length_error("a list grew too long");
  co_return Json(nullptr);
}
async::Task<CallOutcome> throws_no_exception_type(Agent&, std::string, Json) {
  throw 7;
  co_return Json(nullptr);
}
async::Task<CallOutcome> cancels_its_own_wait(Agent&, std::string, Json) {
  // A wait cut short inside the work, while the call itself goes on: a fault, not an abort.
  async::asio::steady_timer timer(co_await async::asio::this_coro::executor, 1h);
  async::asio::post(timer.get_executor(), [&timer] { timer.cancel(); });
  co_await timer.async_wait(async::asio::use_awaitable);
  co_return Json(nullptr);
}
async::Task<CallOutcome> waits_long(Agent&, std::string, Json) {
  co_await async::sleep_for(1h);
  co_return Json(nullptr);
}

TEST_F(ResultsTest, ACallWhoseWorkFailsIsAnsweredWithTheFaultAndLeavesTheTable) {
  struct Case {
    CallWork work;
    std::string what;
  };
  const std::vector<Case> cases = {
      {throws_at_once, "the work broke"},
      {throws_after_a_wait, "a list grew too long"},
      {throws_no_exception_type, "an unknown fault"},
      {cancels_its_own_wait,
       async::asio::error::make_error_code(async::asio::error::operation_aborted).message()},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "c-fault-" + std::to_string(++n);
    testing::LogCapture log;
    start_call(CloudCall{id, "folder_call", Json::object()}, c.work);
    const std::vector<Json> results = cloud().wait_for_results(id, 1, 20s);
    ASSERT_EQ(results.size(), 1u) << c.what;
    EXPECT_EQ(results[0], (Json{{"ok", false}, {"error", call_fault_sentence(c.what)}})) << c.what;
    EXPECT_EQ(results[0]["error"].get<std::string>().rfind(
                  "Orvanta Agent ran into a fault of its own on that PC and stopped this call: ", 0),
              0u);
    EXPECT_TRUE(testing::eventually([&] { return running_calls() == 0; })) << c.what;
    const std::vector<std::string> failed = log.events("call_failed");
    ASSERT_EQ(failed.size(), 1u) << c.what;
    EXPECT_NE(failed[0].find(" WARN agent_core::agent: call_failed call=\"" + id +
                             "\" op=\"folder_call\" error=" + c.what),
              std::string::npos)
        << failed[0];
    EXPECT_TRUE(log.events("task_failed").empty()) << c.what;
  }

  // Aborted, as the cloud's cancellation does: no answer, nothing logged.
  testing::LogCapture log;
  start_call(CloudCall{"c-aborted", "folder_call", Json::object()}, waits_long);
  async::TaskHandle task;
  {
    const auto shared = agent->shared.lock();
    task = shared->calls.at("c-aborted").task;
    shared->calls.erase("c-aborted");
  }
  task.abort();
  EXPECT_TRUE(testing::eventually([&] { return task.finished(); }));
  EXPECT_TRUE(cloud().results("c-aborted").empty());
  EXPECT_TRUE(log.events("call_failed").empty());
  EXPECT_TRUE(log.events("task_failed").empty());
}

// The cloud cancels a call and sends the same id again while the first task finishes its post.
// The cancellation's abort reaches the first task only after its post was answered, when it has
// passed its last wait, so the task runs on to its end: that end must leave the new task's entry
// alone, or nothing could cancel, pause or forget the new task any more. The held posts at the
// cloud fix the order: the entry is replaced while the first post is held, then that post is let go.
TEST_F(ResultsTest, AnOldTaskOfAReusedCallIdLeavesTheNewTasksEntry) {
  cloud().inject_fault(Endpoint::result, tools::fault_of(Fault::Kind::hold), 2);
  start_call(CloudCall{"c-1", "ping", nullptr});
  ASSERT_TRUE(cloud().wait_for_requests(Endpoint::result, 1, 20s));
  async::TaskHandle first;
  {
    const auto shared = agent->shared.lock();
    first = shared->calls.at("c-1").task;
    shared->calls.erase("c-1");  // taken out, as the cancellation does; its abort comes too late
  }
  start_call(CloudCall{"c-1", "ping", nullptr});  // sent again
  ASSERT_TRUE(cloud().wait_for_requests(Endpoint::result, 2, 20s));

  cloud().release_held(Endpoint::result);  // the first post is answered: its task ends
  ASSERT_TRUE(testing::eventually([&] { return first.finished(); }));
  first.abort();
  async::TaskHandle second;
  {
    const auto shared = agent->shared.lock();
    ASSERT_EQ(shared->calls.count("c-1"), 1u) << "the old task removed the new task's entry";
    second = shared->calls.at("c-1").task;
  }
  EXPECT_FALSE(second.finished());

  // So pausing still reaches the new task: it stops and the paused sentence goes out for it.
  link_harness.harness.run(apply_paused(agent, true));
  EXPECT_TRUE(testing::eventually([&] { return second.finished(); }));
  const std::vector<Json> results = cloud().results("c-1");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["ok"], true);
  EXPECT_EQ(results[1], kPausedBody);
}

TEST(DrainCallTable, AbortsEachTaskAndGivesTheIdsInOrder) {
  testing::AgentHarness harness;
  std::map<std::string, CallEntry> entries;
  for (const std::string id : {"b", "a", "c"}) {
    entries[id] = CallEntry{async::spawn(harness.runtime().executor(), async::sleep_for(1h)), 0};
  }
  std::vector<async::TaskHandle> tasks;
  for (const auto& entry : entries) tasks.push_back(entry.second.task);
  EXPECT_EQ(drain_call_table(std::move(entries)), (std::vector<std::string>{"a", "b", "c"}));
  for (const async::TaskHandle& task : tasks)
    EXPECT_TRUE(testing::eventually([&] { return task.finished(); }));
}

// Pausing with calls running: the calls and the jobs stop, each call gets the paused sentence.
TEST_F(ResultsTest, PausingAnswersTheRunningCallsAndStopsTheJobs) {
  update_state(agent->store, [](State& state) { state.any_program = true; });
  const std::array<testing::LongSleep, 2> sleeps;
  start_call(CloudCall{"c-1", "program_run", Json{{"program", "sleep"}, {"args", sleeps[0].args()}}});
  start_call(CloudCall{"c-2", "program_run", Json{{"program", "sleep"}, {"args", sleeps[1].args()}}});
  for (const testing::LongSleep& sleep : sleeps) {
    ASSERT_TRUE(testing::eventually([&] { return sleep.running(); }));
  }
  const testing::LongSleep job_sleep;
  const std::string job = start_job(*agent->jobs, "sleep",
                                    platform::ChildProcess::start(agent->executor, job_sleep.spec()).value(),
                                    agent->jobs->generation())
                              .value();

  link_harness.harness.run(apply_paused(agent, true));

  EXPECT_TRUE(snapshot_state(agent->store).paused);
  EXPECT_EQ(running_calls(), 0u);
  for (const std::string id : {"c-1", "c-2"}) {
    const std::vector<Json> results = cloud().results(id);
    ASSERT_EQ(results.size(), 1u) << id;
    EXPECT_EQ(results[0], kPausedBody);
  }
  for (const testing::LongSleep& sleep : sleeps) {
    EXPECT_TRUE(testing::eventually([&] { return sleep.ended(); }));
  }
  EXPECT_TRUE(
      testing::eventually([&] { return find_job(*agent->jobs, job)->status().state == JobState::Stopped; }));
  EXPECT_TRUE(testing::wake_fired(*agent));

  // While paused, new calls are refused with the same sentence; ping still answers.
  start_call(CloudCall{"c-3", "program_run", Json{{"program", "sleep"}}});
  EXPECT_EQ(cloud().wait_for_results("c-3", 1, 20s).at(0), kPausedBody);
}

TEST_F(ResultsTest, PausingWithoutALinkOrSecretAbortsAndPostsNothing) {
  // A call whose program runs, so that pausing finds it waiting.
  const auto blocked_call = [&](const std::string& id) {
    update_state(agent->store, [](State& state) {
      state.any_program = true;
      state.paused = false;
    });
    const testing::LongSleep sleep;
    start_call(CloudCall{id, "program_run", Json{{"program", "sleep"}, {"args", sleep.args()}}});
    ASSERT_TRUE(testing::eventually([&] { return sleep.running(); }));
  };
  // The secret is gone from the store and from memory.
  blocked_call("c-1");
  ASSERT_TRUE(link_harness.harness.secrets().delete_secret());
  {
    const auto shared = agent->shared.lock();
    shared->cached_secret.reset();
  }
  link_harness.harness.run(apply_paused(agent, true));
  EXPECT_EQ(running_calls(), 0u);

  // No link.
  update_state(agent->store, [](State& state) { state.link.reset(); });
  blocked_call("c-2");
  link_harness.harness.run(apply_paused(agent, true));
  EXPECT_EQ(running_calls(), 0u);
  EXPECT_EQ(cloud().request_count(Endpoint::result), 0u);
}

TEST_F(ResultsTest, TurningPauseOffOnlyStoresItAndWakes) {
  link_harness.harness.run(apply_paused(agent, true));
  EXPECT_TRUE(testing::wake_fired(*agent));
  link_harness.harness.run(apply_paused(agent, true));  // already paused: nothing to post
  EXPECT_TRUE(testing::wake_fired(*agent));
  {
    StateStore saved = load_state(link_harness.harness.state_dir().str());
    EXPECT_TRUE(snapshot_state(saved).paused);
  }
  link_harness.harness.run(apply_paused(agent, false));
  EXPECT_FALSE(snapshot_state(agent->store).paused);
  StateStore saved = load_state(link_harness.harness.state_dir().str());
  EXPECT_FALSE(snapshot_state(saved).paused);
  EXPECT_TRUE(testing::wake_fired(*agent));
  EXPECT_EQ(cloud().request_count(Endpoint::result), 0u);
}

}  // namespace
}  // namespace orvanta::agent
