// Applying the answers of the long poll: a paired answer confirms the link's agent, replaces the
// cloud's offers, cancels the calls the cloud withdrew, brings the window forward for a new
// offer and starts one task per call; a pending answer keeps the code's expiry; a refusal, an
// unpairing by the cloud and a code that ran out forget the pairing.
//
// An answer is applied only while the link it was polled for is still the current one: the
// State's link id is checked under the State's lock, and the link secret the poll was sent with
// under the Agent's lock (forgetting a pairing clears it, a new pairing replaces it). So a late
// answer for a link that is gone never touches the one that followed it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "agent/agent.hpp"
#include "agent/cloud_api.hpp"
#include "base/async.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

// What one cycle of the run loop ended with.
struct LoopStep {
  enum class Kind { Wait, Pending, Paired, Refused, Unpaired, Expired, Failed };
  Kind kind = Kind::Wait;
  std::size_t calls = 0;  // Paired: the calls the answer started
  std::string message;    // Failed: the sentence
};

inline constexpr std::string_view kUnpairedByCloudNote =
    "This PC was unpaired in Orvanta, or its agent was deleted.";
inline constexpr std::string_view kCodeRanOutNote = "The code ran out before it was typed. Start again.";

// Applies one answer of the poll made for `link` with `secret`. An answer whose link is no longer
// the current one is dropped, and the step is Wait. Forgetting a pairing here holds the pairing
// lock, so it never runs into a pairing being started, cancelled or ended.
async::Task<LoopStep> handle_poll_answer(AgentPtr agent, state::Link link, std::string secret,
                                         PollAnswer answer);

// Applies the answer of a poll that the run loop let go when a wake-up made it poll again: the
// cloud may have handed that poll calls already, so its cancellations and calls count, while the
// link it was polled for is still the current one; the rest of it (the state, the agent, the
// offers) the newer poll brings again.
void apply_late_answer(const AgentPtr& agent, const state::Link& link, const std::string& secret,
                       PollAnswer answer);

// Forgets everything the link brought to this PC: the running calls are aborted first, then the
// link, offers, approvals, placed skills, folders and power switches go, the developer jobs are
// stopped, the folders "skills" and "skill-cache" are removed and the link secret is deleted.
// `note` is left for the window. Never fails; failures are logged.
void forget_pairing(Agent& agent, std::optional<std::string> note);

// The same, but only while the State's link is the one with `link_id`; false (and nothing
// changed) when another link or none stands there.
bool forget_pairing_of(Agent& agent, std::string_view link_id, std::optional<std::string> note);

}  // namespace orvanta::agent
