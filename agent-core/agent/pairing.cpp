#include "agent/pairing.hpp"

#include <array>
#include <optional>
#include <utility>

#include "agent/cloud_address.hpp"
#include "agent/cloud_api.hpp"
#include "agent/poll_answers.hpp"
#include "approvals/state_changes.hpp"
#include "base/ascii.hpp"
#include "base/clock.hpp"
#include "base/digest.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "secrets/secret_store.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using approvals::forget_link;
using state::Link;
using state::share_state;
using state::State;
using state::update_state;

namespace {

constexpr std::string_view kAlreadyPaired = "This PC is already paired, or waiting for its code.";
constexpr std::string_view kNotTold =
    "Orvanta Cloud could not be told. Unpair this PC in Orvanta too, under Devices.";
constexpr std::string_view kNoRandom =
    "This PC's random source failed, so no pairing key could be made. Try again.";
constexpr std::size_t kSecretBytes = 32;

std::string name_sentence() {
  return "Type a name for the agent: one line, up to " + std::to_string(kMaxAgentNameChars) + " characters.";
}

// The pairing answer's id, code and lifetime.
Result<PairingAnswer> read_pairing_answer(const json::Json& body) {
  PairingAnswer answer;
  answer.id = json::text_member(body, "id");
  answer.code = json::text_member(body, "code");
  if (!is_valid_id(answer.id) || answer.code.empty() || answer.code.size() > kMaxCodeChars ||
      !is_code_text(answer.code)) {
    return fail(std::string(kCloudAnswerUnreadable));
  }
  if (body.is_object()) {
    const auto found = body.find("expires_in");
    if (found != body.end() && found->is_number_unsigned()) answer.expires_in = found->get<std::uint64_t>();
  }
  return answer;
}

// Sends the pairing request and reads its answer into a PairingAnswer or the sentence to return.
async::Task<Result<PairingAnswer>> ask_cloud_to_pair(Agent& agent, std::string cloud_url,
                                                     json::Json request_body) {
  http::Request request =
      cloud_request("POST", cloud_url + std::string(kAgentLinksPath) + "/start", std::nullopt, request_body,
                    agent.config.request_timeout, kSmallAnswerMaxBody);
  Result<http::Answer, http::Error> answer = co_await agent.client.open(std::move(request));
  if (!answer) co_return fail(cloud_error_text(answer.error()));
  if (!http::is_success(answer->status())) {
    std::string sentence = co_await read_error_detail(std::move(*answer));
    co_return fail(std::move(sentence));
  }
  const Result<std::string, http::Error> body = co_await answer->read_body();
  if (!body) co_return fail(cloud_error_text(body.error()));
  co_return decode_pairing_answer(*body);
}

}  // namespace

Result<std::string> check_agent_name(std::string_view typed) {
  const std::string_view name = text::trim(typed);
  if (name.empty() || !text::is_valid_utf8(name) || text::char_count(name) > kMaxAgentNameChars) {
    return fail(name_sentence());
  }
  std::size_t pos = 0;
  while (pos < name.size()) {
    if (text::is_control_char(text::next_char(name, pos))) return fail(name_sentence());
  }
  return std::string(name);
}

Result<std::string> new_link_secret() {
  std::array<std::uint8_t, kSecretBytes> bytes{};
  if (!random_bytes(bytes)) return fail(std::string(kNoRandom));
  std::string secret =
      base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  while (!secret.empty() && secret.back() == '=') secret.pop_back();
  for (char& c : secret) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return secret;
}

bool is_code_text(std::string_view text) {
  for (const char c : text) {
    const bool allowed =
        c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!allowed) return false;
  }
  return true;
}

std::string format_pairing_code(std::string_view code) {
  std::string upper = ascii::to_upper(text::trim(code));
  if (text::char_count(upper) < 5 || upper.find('-') != std::string::npos) return upper;
  const std::size_t cut = text::first_chars(upper, 4).size();
  return upper.substr(0, cut) + "-" + upper.substr(cut);
}

json::Json pairing_request(const AgentConfig& config, std::string_view name, std::string_view secret) {
  json::Json body = json::Json::object();
  body["kind"] = "orvanta-windows";
  body["name"] = std::string(name);
  body["secret_hash"] = sha256_hex(secret);
  body["browser"] = device_display_name(config.device_name);
  body["extension_version"] = config.version;
  return body;
}

Result<PairingAnswer> decode_pairing_answer(std::string_view body) {
  const Result<json::Json> parsed = json::parse(body);
  if (!parsed) return fail(std::string(kCloudUnreachable));
  return read_pairing_answer(*parsed);
}

async::Task<Status<>> start_pairing(AgentPtr agent, std::string typed_name) {
  CO_ASSIGN_OR_RETURN(const std::string name, check_agent_name(typed_name));

  async::AsyncLock::Guard pairing = co_await agent->pairing_lock.lock();
  if (share_state(agent->store)->link) co_return fail(std::string(kAlreadyPaired));

  const CloudAddress cloud = current_cloud_url(*agent);
  CO_ASSIGN_OR_RETURN(const std::string secret, new_link_secret());
  CO_ASSIGN_OR_RETURN(
      const PairingAnswer answer,
      co_await ask_cloud_to_pair(*agent, cloud.url, pairing_request(agent->config, name, secret)));
  CO_TRY(agent->config.secret_store->set_secret(secret));

  Link link;
  link.id = answer.id;
  link.cloud_url = cloud.url;
  link.name = name;
  link.code = answer.code;
  link.expires_at = expiry_time(unix_now(), answer.expires_in);
  update_state(agent->store, [&](State& state) {
    forget_link(state);
    state.link = link;
  });
  {
    const SharedGuard shared = agent->shared.lock();
    shared->cached_secret = secret;
    shared->refusal_message.reset();
    shared->note.reset();
    shared->connected = true;
  }
  log::info(log::kAgent, "pairing_started", {log::text("link", link.id)});
  agent->wake.fire();
  co_return done;
}

async::Task<void> cancel_pairing(AgentPtr agent) {
  {
    const SharedGuard shared = agent->shared.lock();
    shared->refusal_message.reset();
    shared->note.reset();
  }
  async::AsyncLock::Guard pairing = co_await agent->pairing_lock.lock();
  const std::optional<Link> link = share_state(agent->store)->link;
  if (!link || link->agent) co_return;
  co_await end_link(agent, *link);
  forget_pairing(*agent, std::nullopt);
  agent->wake.fire();
}

async::Task<void> unpair(AgentPtr agent) {
  async::AsyncLock::Guard pairing = co_await agent->pairing_lock.lock();
  const std::optional<Link> link = share_state(agent->store)->link;
  if (!link) co_return;
  const bool told = co_await end_link(agent, *link);
  forget_pairing(*agent, told ? std::nullopt : std::optional<std::string>(kNotTold));
  log::info(log::kAgent, "unpaired_here", {log::flag("told", told)});
  agent->wake.fire();
}

async::Task<bool> end_link(AgentPtr agent, Link link) {
  const Result<std::optional<std::string>> secret = cached_link_secret(*agent);
  if (!secret || !*secret) co_return false;
  http::Request request = cloud_request("DELETE", link_url(link), **secret, std::nullopt,
                                        agent->config.request_timeout, kSmallAnswerMaxBody);
  Result<http::Answer, http::Error> answer = co_await agent->client.open(std::move(request));
  if (!answer) co_return false;
  const long status = answer->status();
  if (http::is_success(status) || status == 401 || status == 404) {
    answer->discard();  // the link is ended there: nothing else in the answer counts
    co_return true;
  }
  static_cast<void>(co_await read_error_detail(std::move(*answer)));
  co_return false;
}

}  // namespace orvanta::agent
