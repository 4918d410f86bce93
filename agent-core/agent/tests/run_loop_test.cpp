#include "agent/run_loop.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "agent/pairing.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "approvals/state_changes.hpp"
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
  for (int i = 0; i < 4; ++i) cloud().inject_fault(Endpoint::poll, answered(500, R"({"detail":"Down."})"));
  ASSERT_TRUE(testing::eventually([&] { return log.events("poll_failed").size() == 4; }));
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

// When polls go out: each case drives a paired agent whose quiet polls the cloud answers at once,
// and gives the times its polls reached the cloud; the gaps between them must fall in the ranges
// of the row. The ranges are wide: each bound stands well apart from what a fault would give.
constexpr auto kPace = 1500ms;

struct TimedRun {
  testing::LinkHarness& h;
  AgentPtr agent;
  std::string what;

  std::size_t polls() { return h.cloud.request_count(Endpoint::poll); }
  // Waits for the poll with that index (counted from 0) and gives when it arrived.
  Clock::time_point poll_at(std::size_t index) {
    EXPECT_TRUE(h.cloud.wait_for_requests(Endpoint::poll, index + 1, 20s)) << "poll " << index;
    std::size_t seen = 0;
    for (const tools::RequestRecord& record : h.cloud.requests()) {
      if (record.endpoint == Endpoint::poll && seen++ == index) return record.arrived;
    }
    return Clock::now();
  }
  // Waits for the next poll to arrive and gives its index. The loop paces after it, so a fault
  // injected now meets the poll after it.
  std::size_t next_poll() {
    const std::size_t index = polls();
    poll_at(index);
    return index;
  }
};

// A failing answer whose sentence names the case, so that its poll_failed events are told apart.
Fault failing(const TimedRun& run) { return answered(500, Json{{"detail", run.what}}.dump()); }

struct TimedCase {
  std::string what;
  std::array<std::chrono::milliseconds, 4> backoff;
  std::function<std::vector<Clock::time_point>(TimedRun&)> drive;
  std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> gaps;
  std::vector<std::string> failures;  // the `failures` of the poll_failed events, in order
};

void run_timed_case(const TimedCase& c, const testing::LogCapture& log) {
  SCOPED_TRACE(c.what);
  testing::LinkHarness h;
  AgentConfig settings = h.config();
  settings.poll_wait_secs = 0;  // the cloud answers quiet polls at once
  settings.short_pause = kPace;
  settings.poll_backoff = c.backoff;
  AgentPtr agent = h.make_agent(settings);
  h.start_run_loop(agent);
  h.pair(agent);
  ASSERT_TRUE(testing::eventually([&] {
    const State state = snapshot_state(agent->store);
    return state.link && state.link->agent;
  }));
  TimedRun run{h, agent, c.what};
  const std::vector<Clock::time_point> times = c.drive(run);
  ASSERT_EQ(times.size(), c.gaps.size() + 1);
  for (std::size_t i = 0; i < c.gaps.size(); ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[i + 1] - times[i]);
    EXPECT_GE(gap, c.gaps[i].first) << "gap " << i;
    EXPECT_LE(gap, c.gaps[i].second) << "gap " << i;
  }
  std::vector<std::string> failed;  // this case's: its cloud's failures name the case
  for (const std::string& line : log.events("poll_failed")) {
    if (line.find("error=" + c.what + " failures=") != std::string::npos) failed.push_back(line);
  }
  ASSERT_EQ(failed.size(), c.failures.size());
  for (std::size_t i = 0; i < failed.size(); ++i) {
    EXPECT_NE(failed[i].find("failures=" + c.failures[i]), std::string::npos) << failed[i];
  }
}

TEST(TimedPolls, PacingBackOffAndWakeUps) {
  const std::array<std::chrono::milliseconds, 4> kSlowBackoff{3 * kPace, kPace, kPace, kPace};
  const std::vector<TimedCase> cases = {
      {"quiet answers begin one cycle a pace",
       kSlowBackoff,
       [](TimedRun& run) {
         const std::size_t base = run.next_poll();
         return std::vector{run.poll_at(base), run.poll_at(base + 1), run.poll_at(base + 2)};
       },
       {{1350ms, 2100ms}, {1350ms, 2100ms}},
       {}},
      {"a slow answer polls again at once",
       kSlowBackoff,
       [](TimedRun& run) {
         const std::size_t base = run.next_poll();
         Fault slow = tools::fault_of(Fault::Kind::delay);
         slow.delay = 2250ms;
         run.h.cloud.inject_fault(Endpoint::poll, slow);
         return std::vector{run.poll_at(base + 1), run.poll_at(base + 2)};
       },
       {{2250ms, 2850ms}},  // paced from the answer it would be 3750 ms
       {}},
      {"a wake-up does not shorten the pace",
       kSlowBackoff,
       [](TimedRun& run) {
         const std::size_t base = run.next_poll();
         std::this_thread::sleep_for(300ms);
         run.agent->wake.fire();
         return std::vector{run.poll_at(base), run.poll_at(base + 1)};
       },
       {{1350ms, 2100ms}},
       {}},
      {"the pace counts from the cycle start across a poll overtaken by a wake-up",
       kSlowBackoff,
       [](TimedRun& run) {
         const std::size_t base = run.next_poll();
         Fault held = tools::fault_of(Fault::Kind::delay);
         held.delay = 6000ms;  // the cloud holds this poll; the wake-up overtakes it
         run.h.cloud.inject_fault(Endpoint::poll, held);
         const Clock::time_point overtaken = run.poll_at(base + 1);
         std::this_thread::sleep_until(overtaken + 1050ms);
         run.agent->wake.fire();
         return std::vector{overtaken, run.poll_at(base + 2), run.poll_at(base + 3)};
       },
       {{1000ms, 1700ms}, {150ms, 1050ms}},  // paced from the fresh poll the last gap would be 1500 ms
       {}},
      {"a wake-up during a back-off polls at once and keeps the count",
       kSlowBackoff,
       [](TimedRun& run) {
         const std::size_t base = run.next_poll();
         run.h.cloud.inject_fault(Endpoint::poll, failing(run), 2);
         const Clock::time_point first = run.poll_at(base + 1);
         std::this_thread::sleep_until(first + 450ms);
         run.agent->wake.fire();
         return std::vector{first, run.poll_at(base + 2), run.poll_at(base + 3)};
       },
       {{400ms, 1200ms}, {1350ms, 2100ms}},  // a count set back would wait 4500 ms again
       {"1", "2"}},
      {"failures wait the back-off of their count",
       {300ms, 600ms, 900ms, 1200ms},
       [](TimedRun& run) {
         const std::size_t base = run.next_poll();
         run.h.cloud.inject_fault(Endpoint::poll, failing(run), 4);
         std::vector<Clock::time_point> times;
         for (std::size_t i = 1; i <= 5; ++i) times.push_back(run.poll_at(base + i));
         return times;
       },
       {{300ms, 900ms}, {600ms, 1200ms}, {900ms, 1500ms}, {1200ms, 1800ms}},
       {"1", "2", "3", "4"}},
  };
  // The cases run side by side, each with a cloud and an agent of its own: they mostly wait.
  testing::LogCapture log;
  std::vector<std::thread> runs;
  for (const TimedCase& c : cases) runs.emplace_back([&c, &log] { run_timed_case(c, log); });
  for (std::thread& run : runs) run.join();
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
  // During a poll: the one after the confirming answer is held at the cloud. (Unpairing before it
  // is sent may let a poll begun just before the unpairing reach the cloud just after it.)
  ASSERT_TRUE(cloud().wait_for_requests(Endpoint::poll, 2, 20s));
  h.harness.run(unpair(agent));
  EXPECT_FALSE(snapshot_state(agent->store).link);
  const std::size_t requests = cloud().requests().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(cloud().requests().size(), requests);
  const auto shared = agent->shared.lock();
  EXPECT_FALSE(shared->note);
}

TEST_F(RunLoopTest, SyncsAskedForWhileOneRunsMakeExactlyOneMoreRun) {
  agent = h.make_agent();
  const Link link = h.pair(agent);
  const std::string secret = h.harness.secrets().secret().value();
  // An offered skill whose one file the cloud does not have: each sync run asks for it once.
  update_state(agent->store, [](State& state) {
    const Json file{{"path", "SKILL.md"}, {"id", std::string(64, 'a')}, {"size", 1}};
    approvals::set_skills(state, {Json{{"name", "notes"}, {"files", Json::array({file})}}});
  });
  cloud().inject_fault(Endpoint::skill_file, tools::fault_of(Fault::Kind::hold));
  start_skill_sync(agent, link, secret);
  ASSERT_TRUE(cloud().wait_for_requests(Endpoint::skill_file, 1, 20s));
  for (int i = 0; i < 3; ++i) start_skill_sync(agent, link, secret);  // while the first run waits
  cloud().release_held(Endpoint::skill_file);
  ASSERT_TRUE(testing::eventually([&] {
    const auto shared = agent->shared.lock();
    return !shared->skill_sync_running;
  }));
  EXPECT_EQ(cloud().request_count(Endpoint::skill_file), 2u);
  const auto shared = agent->shared.lock();
  EXPECT_FALSE(shared->skill_sync_again);
  EXPECT_EQ(shared->download_errors.count("notes"), 1u);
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
