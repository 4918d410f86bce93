#include "agent/call_gates.hpp"

#include <memory>

#include "agent/agent.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {
namespace {

using state::State;

std::optional<std::string> require_switch(Agent& agent, bool State::*field, std::string_view refusal) {
  const std::shared_ptr<const State> state = state::share_state(agent.store);
  if (state->paused) return std::string(kPausedSentence);
  if (!(*state.*field)) return std::string(refusal);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> require_dev_access(Agent& agent, std::string_view refusal) {
  return require_switch(agent, &State::dev_access, refusal);
}

std::optional<std::string> require_android_dev(Agent& agent, std::string_view refusal) {
  return require_switch(agent, &State::android_dev, refusal);
}

}  // namespace orvanta::agent
