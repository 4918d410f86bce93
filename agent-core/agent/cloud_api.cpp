#include "agent/cloud_api.hpp"

#include <limits>

#include "base/text.hpp"

namespace orvanta::agent {

using state::Link;

namespace {

constexpr std::size_t kMaxIdChars = 64;

bool is_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The member of an object, or null when `value` is no object or has no such member.
const json::Json* member_of(const json::Json& value, std::string_view name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

// A JSON integer that is not negative.
std::optional<std::uint64_t> whole_seconds(const json::Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() == 0) return 0;  // written "-0"
  return std::nullopt;
}

std::vector<json::Json> array_items(const json::Json& array) {
  return std::vector<json::Json>(array.begin(), array.end());
}

PollAnswer decode_paired(const json::Json& body) {
  PollAnswer::Paired paired;
  if (const json::Json* agent = member_of(body, "agent"); agent != nullptr && agent->is_object()) {
    paired.agent.name = json_str_or_empty(*agent, "name");
    paired.agent.label = json_str_or_empty(*agent, "label");
  }
  if (const json::Json* calls = member_of(body, "calls"); calls != nullptr && calls->is_array()) {
    if (calls->size() > kMaxCallsPerAnswer) return PollAnswer::Failed{std::string(kCloudUnreachable)};
    for (const json::Json& element : *calls) {
      std::string id = json_str_or_empty(element, "id");
      if (!is_valid_id(id)) continue;
      const json::Json* args = member_of(element, "args");
      paired.calls.push_back(CloudCall{std::move(id), json_str_or_empty(element, "op"),
                                       args != nullptr ? *args : json::Json(nullptr)});
    }
  }
  if (const json::Json* cancelled = member_of(body, "cancelled");
      cancelled != nullptr && cancelled->is_array()) {
    for (const json::Json& element : *cancelled) {
      if (element.is_string()) paired.cancelled.push_back(element.get<std::string>());
    }
  }
  if (const json::Json* programs = member_of(body, "programs"); programs != nullptr && programs->is_array()) {
    paired.programs = array_items(*programs);
  }
  if (const json::Json* skills = member_of(body, "skills"); skills != nullptr && skills->is_array()) {
    paired.skills = array_items(*skills);
  }
  return paired;
}

}  // namespace

bool is_valid_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdChars) return false;
  for (const char c : text) {
    if (!is_id_char(c)) return false;
  }
  return true;
}

std::string json_str_or_empty(const json::Json& value, std::string_view member) {
  const json::Json* found = member_of(value, member);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

std::string cloud_error_text(const http::Error& error) {
  return std::string(error.kind == http::Error::Kind::Timeout ? kCloudTimedOut : kCloudUnreachable);
}

std::string read_error_detail(long status, std::string_view body) {
  const Result<json::Json> parsed = json::parse(body);
  if (parsed) {
    const std::string detail = json_str_or_empty(*parsed, "detail");
    if (!text::trim(detail).empty()) return detail;
  }
  return "Orvanta Cloud answered " + std::to_string(status) + ".";
}

std::string read_error_detail(const http::Response& response) {
  return read_error_detail(response.status, response.body);
}

PollAnswer decode_poll_answer(long status, std::string_view body) {
  if (status == 401) return PollAnswer::Unpaired{};
  if (status == 410) return PollAnswer::Expired{};
  if (status != 200) return PollAnswer::Failed{read_error_detail(status, body)};

  const Result<json::Json> parsed = json::parse(body);
  if (!parsed) return PollAnswer::Failed{std::string(kCloudUnreachable)};
  const json::Json* state = member_of(*parsed, "state");
  if (state == nullptr || !state->is_string()) return PollAnswer::Failed{std::string(kCloudAnswerUnreadable)};
  const std::string& word = state->get_ref<const std::string&>();
  if (word == "pending") return PollAnswer::Pending{whole_seconds(member_of(*parsed, "expires_in"))};
  if (word == "refused") {
    std::string message = json_str_or_empty(*parsed, "message");
    if (text::trim(message).empty()) message = std::string(kNameRefused);
    return PollAnswer::Refused{std::move(message)};
  }
  if (word == "paired") return decode_paired(*parsed);
  return PollAnswer::Failed{std::string(kCloudAnswerUnreadable)};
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
  Result<http::Response, http::Error> response = co_await client.send(std::move(request));
  if (!response) co_return PollAnswer::Failed{cloud_error_text(response.error())};
  co_return decode_poll_answer(response->status, response->body);
}

}  // namespace orvanta::agent
