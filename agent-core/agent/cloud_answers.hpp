// Reading what Orvanta Cloud answers: the long poll's answer, decoded straight from the strict
// pull reader into calls (nothing is built for what the agent ignores or refuses), and the
// sentence of an answer that refused a request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

// The most calls one poll answer starts. Each call becomes a task; the valid calls beyond these
// are not run but answered with kTooManyCallsSentence.
inline constexpr std::size_t kMaxCallsPerAnswer = 1000;

inline constexpr std::string_view kCloudTimedOut = "Orvanta Cloud did not answer in time.";
inline constexpr std::string_view kCloudUnreachable = "Orvanta Cloud could not be reached.";
inline constexpr std::string_view kCloudAnswerUnreadable = "Orvanta Cloud's answer could not be read.";
inline constexpr std::string_view kNameRefused = "Orvanta refused that name. Start again with another.";
inline constexpr std::string_view kTooManyCallsSentence =
    "This PC is busy with too many calls at once: Orvanta Agent takes at most 1000 calls from one "
    "answer. Send fewer at a time.";

// One call from the cloud.
struct CloudCall {
  std::string id;   // matches is_valid_id
  std::string op;   // empty when the cloud sent none
  json::Json args;  // null when the cloud sent none
};

// The outcome of one long poll.
struct PollAnswer {
  struct Pending {
    std::optional<std::uint64_t> expires_in;
  };
  struct Refused {
    std::string message;
  };
  struct Paired {
    state::AgentName agent;                     // name and label, possibly empty
    std::vector<CloudCall> calls;               // at most kMaxCallsPerAnswer
    std::vector<std::string> calls_over_limit;  // the ids of the valid calls after those
    std::vector<std::string> cancelled;
    // Absent: the offers stay as they are. Only the entries that can be kept are read: the first
    // kMaxProgramOffers (kMaxSkillOffers).
    std::optional<std::vector<json::Json>> programs;
    std::optional<std::vector<json::Json>> skills;
  };
  struct Unpaired {};  // answer 401
  struct Expired {};   // answer 410
  struct Failed {
    std::string message;  // the sentence for the person and the log
  };
  using Value = std::variant<Pending, Refused, Paired, Unpaired, Expired, Failed>;

  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Value, T&&>>>
  PollAnswer(T&& alternative) : value(std::forward<T>(alternative)) {}  // NOLINT: implicit by design

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  template <typename T>
  T* get() {
    return std::get_if<T>(&value);
  }

  Value value;
};

// 1 to 64 ASCII letters, digits, '_' or '-'.
bool is_valid_id(std::string_view text);

// The sentence for an answer whose status the caller does not handle: its JSON body's `detail`
// when that is a string not blank after trimming (untrimmed), else "Orvanta Cloud answered {}.".
// Only `detail` is read; the rest of the body is checked to be JSON, not kept.
std::string read_error_detail(long status, std::string_view body);

// Reads a poll's answer: 401 and 410 whatever the body, 200 by its JSON body (decode_poll_body),
// every other status as a failure with read_error_detail. Pure: it never throws and touches nothing.
PollAnswer decode_poll_answer(long status, std::string_view body);

// The body of a 200 poll answer. The body must be JSON nesting at most json::kMaxDepth levels;
// a repeated key, and a number out of range, count where the agent reads or keeps a value (the
// answer's own members, the agent's name and label, the calls it takes and their arguments, the
// offers it keeps) and not inside what it skips.
PollAnswer decode_poll_body(std::string_view body);

}  // namespace orvanta::agent
