#include "agent/cloud_api.hpp"

#include <limits>
#include <utility>

#include "platform/memory.hpp"

namespace orvanta::agent {

using state::Link;

namespace {

// Memory freed after an answer at least this large is handed back to the system at once: many
// such answers in a row would otherwise leave it with the allocator.
constexpr std::size_t kLargeAnswer = 1024 * 1024;

}  // namespace

std::string cloud_error_text(const http::Error& error) {
  return std::string(error.kind == http::Error::Kind::Timeout ? kCloudTimedOut : kCloudUnreachable);
}

std::string read_error_detail(const http::Response& response) {
  return read_error_detail(response.status, response.body);
}

async::Task<std::string> read_error_detail(http::Answer answer) {
  const long status = answer.status();
  const Result<std::string, http::Error> body = co_await answer.read_body();
  co_return read_error_detail(status, body ? std::string_view(*body) : std::string_view());
}

std::uint64_t expiry_time(std::uint64_t now, std::uint64_t seconds) {
  constexpr std::uint64_t kLatest = std::numeric_limits<std::uint64_t>::max();
  return seconds > kLatest - now ? kLatest : now + seconds;
}

std::string link_url(const Link& link, std::string_view rest) {
  std::string url = link.cloud_url;
  url += kAgentLinksPath;
  url += '/';
  url += link.id;
  url += rest;
  return url;
}

http::Request cloud_request(std::string method, std::string url, const std::optional<std::string>& secret,
                            const std::optional<json::Json>& body, std::chrono::milliseconds timeout,
                            std::size_t max_body) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  if (secret) {
    request.headers.emplace_back("Authorization", "Bearer " + *secret);
    request.sensitive = true;
  }
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = json::compact(*body);
  }
  request.timeout = timeout;
  request.max_body = max_body;
  return request;
}

async::Task<PollAnswer> poll_link(http::Client& client, Link link, std::string secret, json::Json status,
                                  std::uint64_t wait_secs, std::chrono::milliseconds timeout) {
  json::Json body = json::Json::object();
  body["status"] = std::move(status);
  http::Request request = cloud_request("POST", link_url(link, "/poll?wait=" + std::to_string(wait_secs)),
                                        secret, body, timeout, kPollAnswerMaxBody);
  Result<http::Answer, http::Error> answer = co_await client.open(std::move(request));
  if (!answer) co_return PollAnswer::Failed{cloud_error_text(answer.error())};
  const long answered = answer->status();
  if (answered == 401 || answered == 410) {
    answer->discard();
    co_return decode_poll_answer(answered, {});
  }
  if (answered != 200) {
    std::string sentence = co_await read_error_detail(std::move(*answer));
    co_return PollAnswer::Failed{std::move(sentence)};
  }

  std::optional<PollAnswer> decoded;
  bool large = false;
  {
    const Result<std::string, http::Error> read = co_await answer->read_body();
    if (!read) co_return PollAnswer::Failed{cloud_error_text(read.error())};
    large = read->size() >= kLargeAnswer;
    decoded.emplace(decode_poll_body(*read));
  }
  if (large) platform::return_free_memory();
  co_return std::move(*decoded);
}

}  // namespace orvanta::agent
