// One long poll under way, in a task of its own. The run loop waits for its answer; when a
// wake-up makes the loop poll again with a fresh status, it lets the poll go on without it rather
// than dropping it: the cloud may already have handed that poll calls, so its answer is still
// read and its cancellations and calls applied (apply_late_answer).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "agent/agent.hpp"
#include "agent/cloud_answers.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

class PollFlight {
 public:
  // Sends the poll for `link` with `secret` and the status object, with the Agent's poll wait
  // and time-out.
  PollFlight(const AgentPtr& agent, const state::Link& link, const std::string& secret, json::Json status);
  // Aborts the poll's task, with its request (nothing once the task has ended).
  ~PollFlight();
  PollFlight(const PollFlight&) = delete;
  PollFlight& operator=(const PollFlight&) = delete;

  // Waits until the answer has come; take() then gives it. Wait once: after a wait that was
  // abandoned (it lost a race), let the poll go instead. The answer is not taken by the wait, so
  // that a wait that comes true just as it loses a race leaves it for let_go().
  async::Task<void> answered();
  PollAnswer take();

  // Lets the poll go on without the loop: from now on the poll's own task applies its answer
  // when it comes. Gives the answer instead when it came already, for the caller to apply.
  std::optional<PollAnswer> let_go();

  // True once the poll's task has ended; ended() waits for that.
  bool has_ended() const;
  async::Task<void> ended();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  async::TaskHandle task_;
};

}  // namespace orvanta::agent
