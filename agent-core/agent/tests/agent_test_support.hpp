// Small helpers for the Agent's tests: a runtime, an Agent over a temporary state folder with an
// in-memory secret store and short timings, and a way to run a task to its end.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "secrets/memory_secret_store.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::testing {

template <typename T>
async::Task<std::optional<T>> optional_of(async::Task<T> task) {
  co_return co_await std::move(task);
}

// Runs `task` on a strand of `executor`, as the agent runs its own tasks (the two sides of a race
// between waits must not run at once), and waits for its value.
template <typename T>
T run_task(async::Executor executor, async::Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    boost::asio::co_spawn(boost::asio::make_strand(executor), std::move(task), boost::asio::use_future).get();
  } else {
    return *boost::asio::co_spawn(boost::asio::make_strand(executor), optional_of(std::move(task)),
                                  boost::asio::use_future)
                .get();
  }
}

// True when the wake-up fires (or holds a permit) within `margin`.
inline bool wake_fired(agent::Agent& agent,
                       std::chrono::milliseconds margin = std::chrono::milliseconds(200)) {
  using async::operator||;
  auto waited = [](agent::Agent* target, std::chrono::milliseconds limit) -> async::Task<bool> {
    auto first = co_await (target->wake.wait() || async::sleep_for(limit));
    co_return first.index() == 0;
  };
  return run_task(agent.executor, waited(&agent, margin));
}

class AgentHarness {
 public:
  AgentHarness() : runtime_(2, 2), secrets_(std::make_shared<secrets::MemorySecretStore>()) {}

  // The settings of a test Agent: the temporary state folder, short timings, the memory store.
  agent::AgentConfig config() const {
    agent::AgentConfig config;
    config.state_dir = state_dir_.str();
    config.home_dir = state_dir_.str();
    config.device_name = "Test PC";
    config.poll_wait_secs = 0;
    config.short_pause = std::chrono::milliseconds(10);
    config.request_timeout = std::chrono::milliseconds(3000);
    config.poll_slack = std::chrono::milliseconds(3000);
    config.skill_file_timeout = std::chrono::milliseconds(3000);
    config.secret_store = secrets_;
    return config;
  }

  agent::AgentPtr make_agent(std::optional<agent::AgentConfig> settings = std::nullopt) {
    return agent::new_agent(settings ? std::move(*settings) : config(), runtime_.executor(),
                            runtime_.blocking_executor());
  }

  template <typename T>
  T run(async::Task<T> task) {
    return run_task(runtime_.executor(), std::move(task));
  }

  const TempDir& state_dir() const { return state_dir_; }
  secrets::MemorySecretStore& secrets() { return *secrets_; }
  async::Runtime& runtime() { return runtime_; }
  std::string state_file() const { return state_dir_.at("state.json"); }

 private:
  TempDir state_dir_;
  async::Runtime runtime_;
  std::shared_ptr<secrets::MemorySecretStore> secrets_;
};

// A Link confirmed by the cloud, or one still waiting for its code.
inline state::Link paired_link(std::string cloud_url = "https://cloud.example") {
  return state::Link{"link-1",     std::move(cloud_url), "Desk",
                     std::nullopt, std::nullopt,         state::AgentName{"desk", "Desk"}};
}
inline state::Link waiting_link(std::string cloud_url = "https://cloud.example") {
  return state::Link{"link-1", std::move(cloud_url), "Desk", "ABCD1234", 1'900'000'000, std::nullopt};
}

}  // namespace orvanta::testing
