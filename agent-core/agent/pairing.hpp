// Starting, cancelling and ending the link between this PC and Orvanta Cloud, and the small text
// rules of a pairing: the agent name, the link secret, the pairing code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

inline constexpr std::size_t kMaxAgentNameChars = 60;
inline constexpr std::size_t kMaxCodeChars = 16;
inline constexpr std::uint64_t kDefaultCodeSecs = 600;

// What a pairing answer gives when its id and code pass their rules.
struct PairingAnswer {
  std::string id;
  std::string code;
  std::uint64_t expires_in = kDefaultCodeSecs;
};

// Checks the typed name, asks the cloud in use for a pairing with a new link secret, stores the
// secret and records the waiting Link. Gives nothing on success, else one sentence for the window.
async::Task<Status<>> start_pairing(AgentPtr agent, std::string typed_name);

// Clears the refusal message and the note; a pairing that waits for its code is ended on both
// sides. A paired link, or none, stays as it is. Never fails.
async::Task<void> cancel_pairing(AgentPtr agent);

// Ends the link on both sides, leaving a note when the cloud could not be told. Never fails.
async::Task<void> unpair(AgentPtr agent);

// Asks the link's cloud to end the link; true when it answered 2xx, 401 or 404.
async::Task<bool> end_link(AgentPtr agent, state::Link link);

// The trimmed name, or "Type a name for the agent: one line, up to 60 characters.".
Result<std::string> check_agent_name(std::string_view typed);

// 32 random bytes in URL-safe base64 without padding (43 characters), or a sentence when the
// system's random source failed.
Result<std::string> new_link_secret();

// True when every character is '-' or an ASCII letter or digit (also for the empty text).
bool is_code_text(std::string_view text);

// The code as the window shows it: trimmed, upper case, a '-' after the fourth character when it
// has at least five and none yet.
std::string format_pairing_code(std::string_view code);

// The start-pairing request body: kind, name, secret_hash, browser, extension_version.
json::Json pairing_request(const AgentConfig& config, std::string_view name, std::string_view secret);

// Reads the body of a 2xx answer to start pairing: kCloudUnreachable when it is not JSON,
// kCloudAnswerUnreadable when the id or code breaks its rule; expires_in 600 unless usable.
Result<PairingAnswer> decode_pairing_answer(std::string_view body);

}  // namespace orvanta::agent
