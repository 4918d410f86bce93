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

#include "agent/cloud_answers.hpp"
#include "base/async.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

inline constexpr std::string_view kAgentLinksPath = "/api/v1/agent-links";

// The largest answer body read: a poll answer carries calls and offers; the answers to starting
// a pairing, ending a link and posting a result are small. A larger body fails its reading.
inline constexpr std::size_t kPollAnswerMaxBody = 16 * 1024 * 1024;
inline constexpr std::size_t kSmallAnswerMaxBody = 1024 * 1024;

// kCloudTimedOut when the request's own time-out ran out, else kCloudUnreachable.
std::string cloud_error_text(const http::Error& error);

// read_error_detail of an answer already read whole.
std::string read_error_detail(const http::Response& response);

// read_error_detail of an answer whose body is still to be read (up to the request's cap): a body
// that cannot be read (it breaks off, is slow or too large) gives the sentence naming the status.
async::Task<std::string> read_error_detail(http::Answer answer);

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
// the total time-out. The status decides: 401 and 410 are read without their body, 200 by its
// body, any other status by read_error_detail. Every failure is a Failed answer. Abandoning the
// wait drops the request. `client` must outlive the poll (the Agent owns it).
async::Task<PollAnswer> poll_link(http::Client& client, state::Link link, std::string secret,
                                  json::Json status, std::uint64_t wait_secs,
                                  std::chrono::milliseconds timeout);

}  // namespace orvanta::agent
