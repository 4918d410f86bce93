#include "agent/run_loop.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "agent/pairing.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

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
using Clock = std::chrono::steady_clock;

Fault answered(int status, std::string body = "") {
  Fault fault;
  fault.status = status;
  fault.body = std::move(body);
  return fault;
}

TEST(BackoffDelay, GrowsToItsLastEntry) {
  const std::array<std::chrono::milliseconds, 4> backoff{2000ms, 5000ms, 15000ms, 30000ms};
  const std::vector<std::pair<std::uint64_t, std::chrono::milliseconds>> cases = {
      {0, 2000ms}, {1, 5000ms}, {2, 15000ms}, {3, 30000ms}, {4, 30000ms}, {1000000, 30000ms}};
  for (const auto& [failures, delay] : cases) EXPECT_EQ(backoff_delay(backoff, failures), delay) << failures;
}

class RunLoopTest : public ::testing::Test {
 protected:
  void start(std::optional<AgentConfig> settings = std::nullopt) {
    agent = h.make_agent(std::move(settings));
    h.start_run_loop(agent);
  }

  tools::StandInCloud& cloud() { return h.cloud; }

  bool confirmed() {
    const State state = snapshot_state(agent->store);
    return state.link && state.link->agent;
  }

  // Pairs and waits until the loop's first paired answer confirmed the link here.
  Link pair_and_confirm() {
    const Link link = h.pair(agent);
    EXPECT_TRUE(testing::eventually([&] { return confirmed(); }));
    return link;
  }

  std::optional<std::string> note() {
    const auto shared = agent->shared.lock();
    return shared->note;
  }

  testing::LinkHarness h;
  AgentPtr agent;
};

TEST_F(RunLoopTest, WithoutALinkNothingIsSentUntilAPairingStarts) {
  start();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(cloud().requests().size(), 0u);
  const Link link = pair_and_confirm();
  EXPECT_EQ(snapshot_state(agent->store).link->agent->name, "desk");
  const tools::RequestRecord poll = cloud().requests().at(1);
  EXPECT_EQ(poll.target, "/api/v1/agent-links/" + link.id + "/poll?wait=1");
  EXPECT_EQ(poll.header("Authorization"), "Bearer " + h.harness.secrets().secret().value());
  const Json status = cloud().links().at(0).last_status;
  EXPECT_EQ(status["extension_version"], "0.2.0");
  EXPECT_EQ(status["paused"], false);
  const auto shared = agent->shared.lock();
  EXPECT_TRUE(shared->connected);
}

TEST_F(RunLoopTest, FailuresBackOffAndCountUntilAPollSucceeds) {
  start();
  pair_and_confirm();
  testing::LogCapture log;
  const auto began = Clock::now();
  for (int i = 0; i < 4; ++i) cloud().inject_fault(Endpoint::poll, answered(500, R"({"detail":"Down."})"));
  ASSERT_TRUE(testing::eventually([&] { return log.events("poll_failed").size() == 4; }));
  // The first three back-offs (20, 50 and 150 ms) lie between the first and the fourth failure.
  EXPECT_GE(Clock::now() - began, 220ms);
  std::vector<std::string> failed = log.events("poll_failed");
  for (std::size_t i = 0; i < failed.size(); ++i) {
    EXPECT_NE(
        failed[i].find(" WARN agent_core::agent: poll_failed error=Down. failures=" + std::to_string(i + 1)),
        std::string::npos)
        << failed[i];
  }
  ASSERT_TRUE(testing::eventually([&] {
    const auto shared = agent->shared.lock();
    return shared->connected;
  }));
  // A success set the count back: the next failure is the first again.
  cloud().inject_fault(Endpoint::poll, answered(502));
  ASSERT_TRUE(testing::eventually([&] { return log.events("poll_failed").size() == 5; }));
  EXPECT_NE(log.events("poll_failed")[4].find("error=Orvanta Cloud answered 502. failures=1"),
            std::string::npos);
  EXPECT_TRUE(confirmed());
}

TEST_F(RunLoopTest, QuietAnswersBeginAtMostOneCycleAPause) {
  AgentConfig settings = h.config();
  settings.poll_wait_secs = 0;  // the cloud answers pending at once
  settings.short_pause = 100ms;
  start(settings);
  ASSERT_TRUE(h.harness.run(start_pairing(agent, "Desk")));
  ASSERT_TRUE(cloud().wait_for_requests(Endpoint::poll, 1, 20s));
  const auto first = Clock::now();
  ASSERT_TRUE(cloud().wait_for_requests(Endpoint::poll, 5, 20s));
  EXPECT_GE(Clock::now() - first, 300ms);  // four more cycles, each at least 100 ms after the one before
}

TEST_F(RunLoopTest, AWakeUpSendsTheWaitingPollAgainWithTheNewStatus) {
  AgentConfig settings = h.config();
  settings.poll_wait_secs = 30;  // a quiet paired poll is held for 30 s
  start(settings);
  pair_and_confirm();
  ASSERT_TRUE(testing::eventually([&] { return cloud().links().at(0).last_status.is_object(); }));
  const std::size_t polls = cloud().request_count(Endpoint::poll);
  update_state(agent->store, [](State& state) { state.dev_access = true; });
  agent->wake.fire();
  EXPECT_TRUE(
      testing::eventually([&] { return cloud().links().at(0).last_status["dev_access"] == true; }, 15s));
  EXPECT_GT(cloud().request_count(Endpoint::poll), polls);
}

TEST_F(RunLoopTest, AnUnpairingByTheCloudForgetsThePairingAndTheLoopWaits) {
  start();
  const Link link = pair_and_confirm();
  h.harness.state_dir().write("skills/notes/SKILL.md", "x");
  h.harness.state_dir().write("skill-cache/abc", "x");
  testing::LogCapture log;
  ASSERT_TRUE(cloud().unpair(link.id));
  ASSERT_TRUE(testing::eventually([&] { return !h.harness.secrets().secret(); }));
  EXPECT_FALSE(snapshot_state(agent->store).link);
  EXPECT_EQ(note(), std::string(kUnpairedByCloudNote));
  EXPECT_EQ(log.events("unpaired_by_cloud").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(h.harness.state_dir().at("skills")));
  EXPECT_FALSE(std::filesystem::exists(h.harness.state_dir().at("skill-cache")));
  EXPECT_FALSE(h.harness.secrets().secret());
  const std::size_t requests = cloud().requests().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(cloud().requests().size(), requests);
}

TEST_F(RunLoopTest, ARefusalOrAnExpiredCodeEndsThePairing) {
  AgentConfig settings = h.config();
  settings.poll_wait_secs = 0;
  start(settings);
  ASSERT_TRUE(h.harness.run(start_pairing(agent, "Desk")));
  ASSERT_TRUE(cloud().refuse(snapshot_state(agent->store).link->code.value(), "Not that name."));
  ASSERT_TRUE(testing::eventually([&] {
    const auto shared = agent->shared.lock();
    return shared->refusal_message.has_value();
  }));
  EXPECT_FALSE(snapshot_state(agent->store).link);
  {
    const auto shared = agent->shared.lock();
    EXPECT_EQ(shared->refusal_message, "Not that name.");
    EXPECT_FALSE(shared->note);
  }

  ASSERT_TRUE(h.harness.run(start_pairing(agent, "Desk")));
  ASSERT_TRUE(cloud().expire(snapshot_state(agent->store).link->code.value()));
  ASSERT_TRUE(testing::eventually([&] { return note() == std::string(kCodeRanOutNote); }));
  EXPECT_FALSE(snapshot_state(agent->store).link);
}

TEST_F(RunLoopTest, AStoreThatFailsKeepsThePairingAndAMissingSecretEndsIt) {
  start();
  pair_and_confirm();
  testing::LogCapture log;
  h.harness.secrets().fail_next("The keyring is locked.", 2);
  {
    const auto shared = agent->shared.lock();
    shared->cached_secret.reset();
  }
  agent->wake.fire();
  ASSERT_TRUE(testing::eventually([&] { return log.events("poll_failed").size() == 2; }));
  EXPECT_NE(log.events("poll_failed")[0].find("error=The keyring is locked. failures=1"), std::string::npos);
  EXPECT_NE(log.events("poll_failed")[1].find("failures=2"), std::string::npos);
  EXPECT_TRUE(snapshot_state(agent->store).link);
  ASSERT_TRUE(testing::eventually([&] {
    const auto shared = agent->shared.lock();
    return shared->connected;
  }));

  ASSERT_TRUE(h.harness.secrets().delete_secret());
  {
    const auto shared = agent->shared.lock();
    shared->cached_secret.reset();
  }
  agent->wake.fire();
  ASSERT_TRUE(testing::eventually([&] { return note() == std::string(kSecretGoneNote); }));
  EXPECT_FALSE(snapshot_state(agent->store).link);
}

TEST_F(RunLoopTest, UnpairingDuringAPollLeavesTheLoopWaiting) {
  AgentConfig settings = h.config();
  settings.poll_wait_secs = 30;
  start(settings);
  pair_and_confirm();
  h.harness.run(unpair(agent));
  EXPECT_FALSE(snapshot_state(agent->store).link);
  const std::size_t requests = cloud().requests().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(cloud().requests().size(), requests);
  const auto shared = agent->shared.lock();
  EXPECT_FALSE(shared->note);
}

TEST_F(RunLoopTest, ASyncAskedForWhileOneRunsIsRunOnceMore) {
  agent = h.make_agent();
  const auto flags = [&] {
    const auto shared = agent->shared.lock();
    return std::pair(shared->skill_sync_running, shared->skill_sync_again);
  };
  {
    const auto shared = agent->shared.lock();
    shared->skill_sync_running = true;  // a sync runs
  }
  start_skill_sync(agent, Link{}, "secret");
  start_skill_sync(agent, Link{}, "secret");
  EXPECT_EQ(flags(), std::pair(true, true));

  {
    const auto shared = agent->shared.lock();
    shared->skill_sync_running = false;
  }
  start_skill_sync(agent, Link{}, "secret");
  // The new sync runs, takes the request made meanwhile, runs once more and ends.
  EXPECT_TRUE(testing::eventually([&] { return flags() == std::pair(false, false); }));
}

}  // namespace
}  // namespace orvanta::agent
