// What every request to Orvanta Cloud has in common (the path prefix, the bearer secret, JSON
// bodies, answer size caps, the sentences for failures) and the long poll that keeps a link
// alive, read into a PollAnswer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/async.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

inline constexpr std::string_view kAgentLinksPath = "/api/v1/agent-links";

// The largest answer body read: a poll answer carries calls and offers; the answers to starting
// a pairing, ending a link and posting a result are small. A larger body fails the request.
inline constexpr std::size_t kPollAnswerMaxBody = 16 * 1024 * 1024;
inline constexpr std::size_t kSmallAnswerMaxBody = 1024 * 1024;

// The most calls one poll answer may carry. Each call becomes a task, so an answer with more is
// treated as a broken answer rather than started in part.
inline constexpr std::size_t kMaxCallsPerAnswer = 1000;

inline constexpr std::string_view kCloudTimedOut = "Orvanta Cloud did not answer in time.";
inline constexpr std::string_view kCloudUnreachable = "Orvanta Cloud could not be reached.";
inline constexpr std::string_view kCloudAnswerUnreadable = "Orvanta Cloud's answer could not be read.";
inline constexpr std::string_view kNameRefused = "Orvanta refused that name. Start again with another.";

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
    state::AgentName agent;  // name and label, possibly empty
    std::vector<CloudCall> calls;
    std::vector<std::string> cancelled;
    std::optional<std::vector<json::Json>> programs;  // absent: the offers stay as they are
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

// The member when it is a JSON string, else the empty text (also when `value` is no object).
std::string json_str_or_empty(const json::Json& value, std::string_view member);

// kCloudTimedOut when the request's own time-out ran out, else kCloudUnreachable.
std::string cloud_error_text(const http::Error& error);

// The sentence for an answer whose status the caller does not handle: its JSON body's `detail`
// when that is a string not blank after trimming (untrimmed), else "Orvanta Cloud answered {}.".
std::string read_error_detail(long status, std::string_view body);
std::string read_error_detail(const http::Response& response);

// Reads a poll's answer: 401 and 410 whatever the body, 200 by its JSON body, every other status
// as a failure with read_error_detail. Pure: it never throws and touches nothing.
PollAnswer decode_poll_answer(long status, std::string_view body);

// `now` plus `seconds`, or the largest time when the sum does not fit.
std::uint64_t expiry_time(std::uint64_t now, std::uint64_t seconds);

// The link's own address with the path prefix, "/", the link id and `rest`.
std::string link_url(const state::Link& link, std::string_view rest = {});

// A cloud request: the bearer header (marked sensitive) when a secret is given, the JSON body
// with its content type when a body is given, the total time-out and the body cap.
http::Request cloud_request(std::string method, std::string url, const std::optional<std::string>& secret,
                            const std::optional<json::Json>& body, std::chrono::milliseconds timeout,
                            std::size_t max_body);

// The long poll: POST {"status": status} to the link's poll address with the bearer secret and
// the total time-out. Every failure is a Failed answer. Abandoning the wait drops the request.
// `client` must outlive the poll (the Agent owns it).
async::Task<PollAnswer> poll_link(http::Client& client, state::Link link, std::string secret,
                                  json::Json status, std::uint64_t wait_secs,
                                  std::chrono::milliseconds timeout);

}  // namespace orvanta::agent
