// Calls that the cloud hands to a held poll just as the person changes something in the window:
// the change wakes the run loop, which sends a fresh poll at once, while the cloud (which cannot
// tell that the agent went on to a newer poll) may already have given the call to the older one.
// Every such call must still run and be answered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/tests/run_loop_test_support.hpp"
#include "state/state_store.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

using agent::AgentPtr;
using state::snapshot_state;
using state::State;

namespace {

using json::Json;
using namespace std::chrono_literals;

class CallsAcrossAWakeUpTest : public ::testing::Test {
 protected:
  CallsAcrossAWakeUpTest() {
    agent::AgentConfig settings = link.config();
    settings.poll_wait_secs = 20;  // a quiet poll stays held at the cloud for the whole round
    agent = link.make_agent(settings);
    ShellActions actions;
    actions.choose_folder = []() -> async::Task<FolderChoice> { co_return PickerClosed{}; };
    actions.open_folder = [](const std::string&) -> Status<> { return done; };
    actions.autostart_enabled = [] { return false; };
    actions.apply_autostart = [](bool) -> Status<> { return done; };
    commands = std::make_unique<WindowCommands>(agent, std::move(actions));
  }

  CommandAnswer run(const std::string& name, Json args) {
    return link.harness.run(commands->run(name, std::move(args)));
  }

  orvanta::testing::LinkHarness link;
  AgentPtr agent;
  std::unique_ptr<WindowCommands> commands;
};

TEST_F(CallsAcrossAWakeUpTest, NoCallIsLostWhenAnAllowInTheWindowWakesTheLoop) {
  link.start_run_loop(agent);
  ASSERT_TRUE(run("start_pairing", {{"name", "Desk"}}));
  const std::string link_id = snapshot_state(agent->store).link.value().id;
  ASSERT_TRUE(link.cloud.confirm(snapshot_state(agent->store).link->code.value_or(""), "desk", "Desk"));
  ASSERT_TRUE(link.cloud.set_program_offers(Json::array(
      {{{"name", "greet"}, {"description", "Says hello"}, {"command", "echo"}, {"args", Json::array()}}})));
  ASSERT_TRUE(orvanta::testing::eventually([&] {
    const State state = snapshot_state(agent->store);
    return state.link && state.link->agent && !state.programs.empty();
  }));

  constexpr int kRounds = 40;
  std::vector<std::string> lost;
  for (int round = 0; round < kRounds; ++round) {
    // The loop polls again at once after the last round's call: a quiet poll is held by now.
    std::this_thread::sleep_for(30ms);

    const std::string id = "ping-" + std::to_string(round);
    const Json call{{"id", id}, {"op", "ping"}, {"args", Json::object()}};
    // The call reaches the cloud as the allow wakes the loop: from another thread in odd rounds, at
    // once after the command in even ones.
    // Every fifth round the person allows three times in a row: a wake-up comes while the poll let
    // go at the one before may still be under way.
    std::thread queue;
    if (round % 2 == 1) queue = std::thread([&] { link.cloud.queue_call(link_id, call); });
    for (int allow = 0; allow < (round % 5 == 4 ? 3 : 1); ++allow) {
      const CommandAnswer allowed = run("allow", {{"name", "greet"}});
      ASSERT_TRUE(allowed) << allowed.error();
    }
    if (round % 2 == 0) link.cloud.queue_call(link_id, call);
    if (queue.joinable()) queue.join();

    const std::vector<Json> results = link.cloud.wait_for_results(id, 1, 10s);
    if (results.empty()) {
      lost.push_back(id);
    } else {
      EXPECT_EQ(json::compact(results[0]), R"({"ok":true,"result":{"pong":true}})");
    }
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << kRounds << " calls were never answered, the first "
                            << lost.front();
  // Each call was answered once, however many polls saw it, and never were more than two polls
  // under way at once.
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_LE(link.cloud.results("ping-" + std::to_string(round)).size(), 1u) << round;
  }
  EXPECT_LE(link.cloud.links().at(0).most_held_polls, 2u);
}

}  // namespace
}  // namespace orvanta::shell
