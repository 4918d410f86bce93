// The run loop: the one task that keeps this PC linked to Orvanta Cloud. Each cycle keeps one
// long poll open, raced against the Agent's wake-up so that changes made on the PC reach the
// cloud at once (the poll a wake-up overtakes is still read: the cloud may have handed it calls),
// applies the answer, and decides when to poll again: at once after calls, no sooner than
// `short_pause` after the cycle began after a quiet answer, after a growing pause after
// failures, and not at all while the PC is not paired.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/agent.hpp"
#include "agent/poll_answers.hpp"
#include "base/async.hpp"
#include "base/host_texts.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

inline constexpr std::string_view kSecretGoneNote = kHostTexts.secret_gone_note;

// Runs until the program ends (or its task is aborted).
async::Task<void> run_loop(AgentPtr agent);

// The entry at min(failures, 3).
std::chrono::milliseconds backoff_delay(const std::array<std::chrono::milliseconds, 4>& backoff,
                                        std::uint64_t failures);

// Starts the skill-file sync for the link, or asks the running one to run once more.
void start_skill_sync(AgentPtr agent, state::Link link, std::string secret);

}  // namespace orvanta::agent
