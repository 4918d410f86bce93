#include "agent/poll_answers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/jobs.hpp"
#include "agent/tests/host_programs.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "approvals/state_changes.hpp"
#include "base/clock.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::AgentName;
using state::Link;
using state::snapshot_state;
using state::State;
using state::update_state;

namespace {

using json::Json;
using namespace std::chrono_literals;
using Kind = LoopStep::Kind;

Json echo_offer(const std::string& command = "echo") {
  return Json{{"name", "echo"}, {"description", "Says it"}, {"command", command}};
}

class PollAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent = link_harness.make_agent();
    link = link_harness.pair(agent);
    secret = link_harness.harness.secrets().secret().value();
  }

  LoopStep apply(PollAnswer answer, std::optional<Link> polled = std::nullopt) {
    return link_harness.harness.run(
        handle_poll_answer(agent, polled.value_or(link), secret, std::move(answer)));
  }

  template <typename Read>
  auto shared(Read read) {
    const auto held = agent->shared.lock();
    return read(*held);
  }

  // A call task that only waits, entered in the call table under `id`.
  async::TaskHandle waiting_call(const std::string& id) {
    const auto shared = agent->shared.lock();
    async::TaskHandle task = async::spawn(agent->executor, async::sleep_for(1h));
    shared->calls[id] = CallEntry{task, 0};
    return task;
  }

  // Starts the long sleep as a job and waits until it runs, so that its end can be seen.
  std::string start_sleep_job() {
    const std::string job =
        start_job(*agent->jobs, "sleep", platform::ChildProcess::start(agent->executor, sleep.spec()).value(),
                  agent->jobs->generation())
            .value();
    testing::eventually([&] { return sleep.running(); });
    return job;
  }

  static PollAnswer::Paired paired_answer() {
    PollAnswer::Paired paired;
    paired.agent = AgentName{"desk", "Desk"};
    return paired;
  }

  testing::LinkHarness link_harness;
  AgentPtr agent;
  Link link;
  std::string secret;
  testing::LongSleep sleep;
};

TEST_F(PollAnswersTest, PendingMovesTheExpiryOnlyBeyondFiveSeconds) {
  const auto set_expiry = [&](std::uint64_t at) {
    update_state(agent->store, [&](State& state) { state.link->expires_at = at; });
  };
  const auto expiry = [&] { return snapshot_state(agent->store).link->expires_at; };

  set_expiry(unix_now() + 603);
  EXPECT_EQ(apply(PollAnswer::Pending{600}).kind, Kind::Pending);
  const std::uint64_t kept = unix_now() + 603;
  EXPECT_GE(*expiry() + 1, kept);  // moved by at most 5 seconds: kept
  EXPECT_LE(*expiry(), kept);

  const std::uint64_t distant = unix_now() + 700;
  set_expiry(distant);
  const std::uint64_t before = unix_now();
  apply(PollAnswer::Pending{600});
  EXPECT_GE(*expiry(), before + 600);
  EXPECT_LE(*expiry(), unix_now() + 600);

  set_expiry(distant);
  apply(PollAnswer::Pending{std::nullopt});
  EXPECT_EQ(expiry(), distant);
  update_state(agent->store, [&](State& state) { state.link->expires_at.reset(); });
  apply(PollAnswer::Pending{5});
  EXPECT_TRUE(expiry());
  EXPECT_TRUE(shared([](AgentShared& s) { return s.connected; }));
}

TEST_F(PollAnswersTest, AFailedPollIsNotConnected) {
  const LoopStep step = apply(PollAnswer::Failed{"Orvanta Cloud could not be reached."});
  EXPECT_EQ(step.kind, Kind::Failed);
  EXPECT_EQ(step.message, "Orvanta Cloud could not be reached.");
  EXPECT_FALSE(shared([](AgentShared& s) { return s.connected; }));
  EXPECT_TRUE(snapshot_state(agent->store).link);
}

TEST_F(PollAnswersTest, ARefusalForgetsThePairingAndKeepsTheMessage) {
  shared([](AgentShared& s) {
    s.note = "Old note.";
    return 0;
  });
  EXPECT_EQ(apply(PollAnswer::Refused{" No such name. "}).kind, Kind::Refused);
  EXPECT_FALSE(snapshot_state(agent->store).link);
  EXPECT_FALSE(link_harness.harness.secrets().secret());
  EXPECT_EQ(shared([](AgentShared& s) { return s.refusal_message; }), " No such name. ");
  EXPECT_FALSE(shared([](AgentShared& s) { return s.note; }));
}

TEST_F(PollAnswersTest, AnUnpairingByTheCloudForgetsEverythingTheLinkBrought) {
  const testing::TempDir& dir = link_harness.harness.state_dir();
  dir.write("skills/notes/SKILL.md", "x");
  dir.write("skill-cache/" + std::string(64, 'a'), "x");
  update_state(agent->store, [](State& state) {
    state.dev_access = state.any_program = true;
    state.paused = true;
    state.programs = {echo_offer()};
  });
  const async::TaskHandle call = waiting_call("c-1");
  const std::string job = start_sleep_job();
  shared([](AgentShared& s) {
    s.download_errors["notes"] = "Failed.";
    return 0;
  });

  testing::LogCapture log;
  EXPECT_EQ(apply(PollAnswer::Unpaired{}).kind, Kind::Unpaired);

  ASSERT_EQ(log.events("unpaired_by_cloud").size(), 1u);
  EXPECT_NE(log.lines()[0].find(" INFO agent_core::agent: unpaired_by_cloud"), std::string::npos);
  EXPECT_EQ(log.lines().size(), 1u);
  const State state = snapshot_state(agent->store);
  EXPECT_FALSE(state.link);
  EXPECT_FALSE(state.dev_access || state.any_program);
  EXPECT_TRUE(state.paused);
  EXPECT_TRUE(state.programs.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.at("skills")));
  EXPECT_FALSE(std::filesystem::exists(dir.at("skill-cache")));
  EXPECT_FALSE(link_harness.harness.secrets().secret());
  EXPECT_TRUE(testing::eventually([&] { return call.finished(); }));
  EXPECT_TRUE(testing::eventually([&] { return sleep.ended(); }));
  // The job takes its end state once it has seen its program end.
  EXPECT_TRUE(
      testing::eventually([&] { return find_job(*agent->jobs, job)->status().state == JobState::Stopped; }));
  shared([&](AgentShared& s) {
    EXPECT_TRUE(s.calls.empty());
    EXPECT_FALSE(s.cached_secret);
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.note, std::string(kUnpairedByCloudNote));
    EXPECT_TRUE(s.download_errors.empty());
    EXPECT_TRUE(s.waiting_keys.empty());
    return 0;
  });
}

TEST_F(PollAnswersTest, ACodeThatRanOutForgetsWithItsNote) {
  testing::LogCapture log;
  EXPECT_EQ(apply(PollAnswer::Expired{}).kind, Kind::Expired);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(snapshot_state(agent->store).link);
  EXPECT_EQ(shared([](AgentShared& s) { return s.note; }), std::string(kCodeRanOutNote));
}

TEST_F(PollAnswersTest, APairedAnswerConfirmsTheLinkAndReplacesOnlyTheListsItCarries) {
  update_state(agent->store, [](State& state) {
    state.skills = {Json{{"name", "kept"}, {"files", Json::array()}}};
  });
  PollAnswer::Paired paired = paired_answer();
  paired.programs = std::vector<Json>{echo_offer()};
  EXPECT_EQ(apply(paired).kind, Kind::Paired);
  State state = snapshot_state(agent->store);
  EXPECT_EQ(state.link->agent->name, "desk");
  EXPECT_EQ(state.link->agent->label, "Desk");
  EXPECT_FALSE(state.link->code);
  EXPECT_FALSE(state.link->expires_at);
  EXPECT_EQ(state.programs.size(), 1u);
  EXPECT_EQ(state.skills.size(), 1u);

  PollAnswer::Paired emptied = paired_answer();
  emptied.programs = std::vector<Json>{};
  apply(emptied);
  state = snapshot_state(agent->store);
  EXPECT_TRUE(state.programs.empty());
  EXPECT_EQ(state.skills.size(), 1u);
  EXPECT_TRUE(shared([](AgentShared& s) { return s.connected; }));
}

TEST_F(PollAnswersTest, ANewWaitingOfferBringsTheWindowForwardOnce) {
  std::atomic<int> shown{0};
  set_show_window_hook(*agent, [&] { ++shown; });
  PollAnswer::Paired paired = paired_answer();
  apply(paired);
  EXPECT_EQ(shown, 0);
  paired.programs = std::vector<Json>{echo_offer()};
  apply(paired);
  EXPECT_EQ(shown, 1);
  apply(paired);
  apply(paired_answer());
  EXPECT_EQ(shown, 1);
  paired.programs = std::vector<Json>{echo_offer("/bin/echo")};  // changed while waiting
  apply(paired);
  EXPECT_EQ(shown, 2);
}

TEST_F(PollAnswersTest, CancellationsComeBeforeTheCallsStart) {
  const async::TaskHandle old_task = waiting_call("c-1");
  PollAnswer::Paired paired = paired_answer();
  paired.cancelled = {"c-1", "c-unknown"};
  paired.calls = {CloudCall{"c-1", "ping", nullptr}};
  testing::LogCapture log;
  const LoopStep step = apply(paired);
  EXPECT_EQ(step.calls, 1u);
  const std::vector<std::string> cancelled = log.events("call_cancelled");
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_NE(cancelled[0].find("call_cancelled call=\"c-1\""), std::string::npos);
  EXPECT_TRUE(testing::eventually([&] { return old_task.finished(); }));
  EXPECT_EQ(link_harness.cloud.wait_for_results("c-1", 1, 20s).size(), 1u);
}

TEST_F(PollAnswersTest, ACallWhoseIdStillRunsIsIgnored) {
  const async::TaskHandle first = waiting_call("c-1");
  PollAnswer::Paired paired = paired_answer();
  paired.calls = {CloudCall{"c-1", "ping", nullptr}, CloudCall{"c-2", "ping", nullptr},
                  CloudCall{"c-2", "ping", nullptr}};
  const LoopStep step = apply(paired);
  EXPECT_EQ(step.calls, 1u);  // c-2 once; c-1 was running already
  EXPECT_EQ(link_harness.cloud.wait_for_results("c-2", 1, 20s).size(), 1u);
  EXPECT_TRUE(
      testing::eventually([&] { return shared([](AgentShared& s) { return s.calls.size(); }) == 1; }));
  EXPECT_FALSE(first.finished());
  EXPECT_TRUE(link_harness.cloud.results("c-1").empty());

  // Pausing, cancelling or forgetting still reaches the one task of c-1.
  PollAnswer::Paired cancel = paired_answer();
  cancel.cancelled = {"c-1"};
  apply(cancel);
  EXPECT_TRUE(testing::eventually([&] { return first.finished(); }));
}

TEST_F(PollAnswersTest, CallsBeyondWhatTheAgentTakesAtOnceAreAnsweredBusy) {
  const async::TaskHandle busy = waiting_call("busy");
  PollAnswer::Paired paired = paired_answer();
  // The calls the agent takes (all of the one id that still runs, so none starts anew) and two more.
  paired.calls.assign(kMaxCallsPerAnswer, CloudCall{"busy", "ping", nullptr});
  paired.calls_over_limit = {"late-1", "late-2"};
  testing::LogCapture log;
  EXPECT_EQ(apply(paired).calls, 0u);
  const Json busy_body = Json{{"ok", false}, {"error", std::string(kTooManyCallsSentence)}};
  for (const std::string id : {"late-1", "late-2"}) {
    const std::vector<Json> results = link_harness.cloud.wait_for_results(id, 1, 20s);
    ASSERT_EQ(results.size(), 1u) << id;
    EXPECT_EQ(results[0], busy_body) << id;
  }
  const std::vector<std::string> warned = log.events("too_many_calls");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].find(" WARN agent_core::agent: too_many_calls taken=1000 refused=2"), std::string::npos)
      << warned[0];
  EXPECT_FALSE(busy.finished());
}

TEST_F(PollAnswersTest, ALateAnswerOfAReplacedLinkTouchesNothing) {
  std::atomic<int> shown{0};
  set_show_window_hook(*agent, [&] { ++shown; });
  Link old_link = link;
  old_link.id = "link-gone";
  PollAnswer::Paired paired = paired_answer();
  paired.programs = std::vector<Json>{echo_offer()};
  paired.calls = {CloudCall{"c-1", "ping", nullptr}};

  for (const PollAnswer& answer :
       std::vector<PollAnswer>{paired, PollAnswer::Pending{1}, PollAnswer::Refused{"No."},
                               PollAnswer::Unpaired{}, PollAnswer::Expired{}}) {
    EXPECT_EQ(apply(answer, old_link).kind, Kind::Wait);
  }
  State state = snapshot_state(agent->store);
  EXPECT_EQ(state.link->id, link.id);
  EXPECT_FALSE(state.link->agent);
  EXPECT_TRUE(state.programs.empty());
  EXPECT_TRUE(link_harness.harness.secrets().secret());
  EXPECT_FALSE(shared([](AgentShared& s) { return s.refusal_message; }));

  // The same link id, but its secret was replaced (a new pairing): nothing starts either.
  shared([](AgentShared& s) {
    s.cached_secret = "another secret";
    return 0;
  });
  for (const PollAnswer& answer :
       std::vector<PollAnswer>{paired, PollAnswer::Pending{1}, PollAnswer::Refused{"No."},
                               PollAnswer::Unpaired{}, PollAnswer::Failed{"x"}}) {
    EXPECT_EQ(apply(answer).kind, Kind::Wait);
  }
  state = snapshot_state(agent->store);
  EXPECT_FALSE(state.link->agent);
  EXPECT_TRUE(state.programs.empty());
  EXPECT_EQ(shown, 0);
  shared([](AgentShared& s) {
    EXPECT_TRUE(s.calls.empty());
    return 0;
  });
  EXPECT_EQ(link_harness.cloud.request_count(tools::Endpoint::result), 0u);
}

TEST_F(PollAnswersTest, ForgettingWhatIsNotThereLogsNothing) {
  testing::LogCapture log;
  forget_pairing(*agent, std::nullopt);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(snapshot_state(agent->store).link);
  forget_pairing(*agent, std::string("A note."));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(shared([](AgentShared& s) { return s.note; }), "A note.");
}

TEST_F(PollAnswersTest, ForgettingAnotherLinkChangesNothing) {
  EXPECT_FALSE(forget_pairing_of(*agent, "link-other", std::string("A note.")));
  EXPECT_TRUE(snapshot_state(agent->store).link);
  EXPECT_TRUE(link_harness.harness.secrets().secret());
  EXPECT_FALSE(shared([](AgentShared& s) { return s.note; }));
  EXPECT_TRUE(forget_pairing_of(*agent, link.id, std::nullopt));
  EXPECT_FALSE(snapshot_state(agent->store).link);
}

TEST_F(PollAnswersTest, AFailedDeleteIsLoggedAndTheRestForgotten) {
  link_harness.harness.secrets().fail_next("The keyring is locked.");
  testing::LogCapture log;
  forget_pairing(*agent, std::nullopt);
  ASSERT_EQ(log.events("secret_not_deleted").size(), 1u);
  EXPECT_NE(log.events("secret_not_deleted")[0].find(
                " WARN agent_core::agent: secret_not_deleted error=The keyring is locked."),
            std::string::npos);
  EXPECT_FALSE(snapshot_state(agent->store).link);
  EXPECT_FALSE(shared([](AgentShared& s) { return s.cached_secret; }));
}

}  // namespace
}  // namespace orvanta::agent
