// Helpers of the link tests: waiting for a condition, an Agent paired with the stand-in cloud
// with short timings, and finding the long sleeps that stand in for programs that run on.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "agent/agent.hpp"
#include "agent/pairing.hpp"
#include "agent/run_loop.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "agent/tests/host_programs.hpp"
#include "base/async.hpp"
#include "stand_in_cloud.hpp"
#include "state/state_store.hpp"
#include "testing/process_marks.hpp"

namespace orvanta::testing {

using namespace std::chrono_literals;

// Polls `condition` until it holds or `limit` passes; gives whether it held.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The address of a port on 127.0.0.1 where nothing listens (bound a moment ago, then closed).
inline std::string unused_local_url() {
  async::asio::io_context context;
  async::asio::ip::tcp::acceptor acceptor(
      context, async::asio::ip::tcp::endpoint(async::asio::ip::address_v4::loopback(), 0));
  return "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
}

// An Agent beside the stand-in cloud, with short timings.
class LinkHarness {
 public:
  LinkHarness() { base_url = cloud.start().value(); }

  agent::AgentConfig config() const {
    agent::AgentConfig settings = harness.config();
    settings.cloud_url_override = base_url;
    settings.search_path = sleep_search_path();
    settings.poll_wait_secs = 1;
    settings.poll_backoff = {20ms, 50ms, 150ms, 300ms};
    settings.short_pause = 50ms;
    settings.request_timeout = 3000ms;
    settings.poll_slack = 3000ms;
    return settings;
  }

  agent::AgentPtr make_agent(std::optional<agent::AgentConfig> settings = std::nullopt) {
    return harness.make_agent(settings ? std::move(*settings) : config());
  }

  // Starts a pairing and confirms it on the cloud: gives the link as the State holds it (still
  // waiting for its code: the first paired poll answer confirms it on this PC).
  state::Link pair(const agent::AgentPtr& agent) {
    const Status<> started = harness.run(agent::start_pairing(agent, "Desk"));
    EXPECT_TRUE(started) << (started ? "" : started.error());
    const state::Link link = state::snapshot_state(agent->store).link.value_or(state::Link{});
    EXPECT_TRUE(cloud.confirm(link.code.value_or(""), "desk", "Desk"));
    return link;
  }

  // Starts the run loop; the handle stops it at the end of the test.
  async::TaskHandle start_run_loop(const agent::AgentPtr& agent) {
    loop_ = async::spawn(agent->executor, agent::run_loop(agent));
    return loop_;
  }

  ~LinkHarness() { loop_.abort(); }

  AgentHarness harness;
  tools::StandInCloud cloud;
  std::string base_url;

 private:
  async::TaskHandle loop_;
};

}  // namespace orvanta::testing
