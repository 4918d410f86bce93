// An Agent of this process paired with a stand-in cloud process, its run loop running: for the
// benchmarks that measure the agent's own CPU time or memory over a real link.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "agent/agent.hpp"
#include "agent/pairing.hpp"
#include "agent/run_loop.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "secrets/memory_secret_store.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

#include "bench_support.hpp"

namespace orvanta::bench {

class PairedAgent {
 public:
  // Pairs with the cloud at `base`, confirming the code through its control side, and waits up to
  // `pairing_limit` for the pairing. `config` brings the benchmark's own settings; the address
  // and the search path are set here, and, unless `config` names them, a state folder of its own
  // (removed at the end) and a secret kept in memory. `runtime` must outlive this.
  PairedAgent(async::Runtime& runtime, const std::string& base, agent::AgentConfig config,
              const char* bench_name, std::chrono::milliseconds pairing_limit) {
    if (config.state_dir.empty()) {
      folder_.emplace();
      config.state_dir = folder_->str();
      config.home_dir = folder_->str();
    }
    config.cloud_url_override = base;
    config.search_path = "/usr/bin:/bin";
    if (!config.secret_store) config.secret_store = std::make_shared<secrets::MemorySecretStore>();
    agent_ = agent::new_agent(config, runtime.executor(), runtime.blocking_executor());

    loop_ = async::spawn(agent_->executor, agent::run_loop(agent_));
    const Status<> started = run_task(agent_->executor, agent::start_pairing(agent_, "Desk"));
    if (!started) die(bench_name, "pairing did not start: " + started.error());
    link_ = *state::snapshot_state(agent_->store).link;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the new link's poll is held by now
    httplib::Client control(base);
    const json::Json confirm{{"code", link_.code.value_or("")}, {"name", "desk"}, {"label", "Desk"}};
    auto confirmed = control.Post("/control/confirm", json::compact(confirm), "application/json");
    if (!confirmed || confirmed->status != 200) die(bench_name, "the code was not confirmed");
    const auto deadline = Clock::now() + pairing_limit;
    while (!state::snapshot_state(agent_->store).link->agent) {
      if (Clock::now() > deadline) die(bench_name, "never paired");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ~PairedAgent() { stop(); }
  PairedAgent(const PairedAgent&) = delete;
  PairedAgent& operator=(const PairedAgent&) = delete;

  const agent::AgentPtr& agent() const { return agent_; }
  const state::Link& link() const { return link_; }

  // Ends the run loop and lets the Agent go, for figures that must not count it.
  void stop() {
    loop_.abort();
    agent_.reset();
  }

 private:
  std::optional<testing::TempDir> folder_;  // the state folder made here, removed after the Agent
  agent::AgentPtr agent_;
  async::TaskHandle loop_;
  state::Link link_;
};

}  // namespace orvanta::bench
