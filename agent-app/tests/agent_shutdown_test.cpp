// Quit's stop of the Agent's work: a call's running program ends before the program would.
#include "agent_shutdown.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "agent/tests/run_loop_test_support.hpp"
#include "state/state_store.hpp"

namespace orvanta::shell {

using agent::AgentPtr;
using state::Link;
using state::snapshot_state;
using state::State;
using state::update_state;

namespace {

using json::Json;
using namespace std::chrono_literals;

TEST(StopAgentWork, EndsTheRunningCallsAndTheirPrograms) {
  orvanta::testing::LinkHarness link;
  AgentPtr agent = link.make_agent();
  EXPECT_TRUE(stop_agent_work(*agent, 1s));  // nothing runs: done at once

  link.start_run_loop(agent);
  const Link paired = link.pair(agent);
  ASSERT_TRUE(
      orvanta::testing::eventually([&] { return snapshot_state(agent->store).link->agent.has_value(); }));
  update_state(agent->store, [](State& state) { state.any_program = true; });
  const std::string marker = orvanta::testing::unique_sleep_seconds();
  ASSERT_TRUE(link.cloud.queue_call(paired.id,
                                    Json{{"id", "c-long"},
                                         {"op", "program_run"},
                                         {"args", {{"program", "sleep"}, {"args", Json::array({marker})}}}}));
  ASSERT_TRUE(orvanta::testing::eventually([&] { return orvanta::testing::process_with_argument(marker); }));

  EXPECT_TRUE(stop_agent_work(*agent, 10s));
  EXPECT_FALSE(orvanta::testing::process_with_argument(marker));
  const auto shared = agent->shared.lock();
  EXPECT_TRUE(shared->calls.empty());
}

}  // namespace
}  // namespace orvanta::shell
