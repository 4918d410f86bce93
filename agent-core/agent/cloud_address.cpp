#include "agent/cloud_address.hpp"

#include <optional>
#include <utility>

#include "agent/agent.hpp"
#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace orvanta::agent {

using state::snapshot_state;
using state::State;

namespace {

constexpr std::string_view kNotAnAddress = "That is not an address.";
constexpr std::string_view kMustBeHttps =
    "The address must start with https:// (plain http:// only for this computer, like "
    "http://localhost:8000).";

// True when a character is Unicode white space or a control character, or the text is not UTF-8.
bool has_blank_or_control(std::string_view text) {
  if (!text::is_valid_utf8(text)) return true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = text::next_char(text, pos);
    if (text::is_unicode_space(c) || text::is_control_char(c)) return true;
  }
  return false;
}

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

// The host of an authority: inside the brackets of "[...]", else up to the first ':'.
std::string_view host_of(std::string_view authority) {
  if (authority.starts_with('[')) {
    const std::string_view inner = authority.substr(1);
    return inner.substr(0, inner.find(']'));
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

std::string_view source_json_name(Source source) {
  switch (source) {
    case Source::Default: return "default";
    case Source::Saved: return "saved";
    case Source::Env: return "env";
  }
  return "default";
}

std::string_view source_log_name(Source source) {
  switch (source) {
    case Source::Default: return "Default";
    case Source::Saved: return "Saved";
    case Source::Env: return "Env";
  }
  return "Default";
}

CloudResolution resolve_cloud_url_quietly(const std::optional<std::string>& override_url,
                                          const std::optional<std::string>& saved_url) {
  CloudResolution resolution{CloudAddress{std::string(kDefaultCloudUrl), Source::Default}, {}};
  const std::pair<const std::optional<std::string>*, Source> candidates[] = {{&override_url, Source::Env},
                                                                             {&saved_url, Source::Saved}};
  for (const auto& [candidate, source] : candidates) {
    if (!*candidate || text::trim(**candidate).empty()) continue;
    Result<std::string> checked = check_cloud_url(**candidate);
    if (checked) {
      resolution.address = CloudAddress{std::move(checked).value(), source};
      break;
    }
    resolution.refused.emplace_back(source, **candidate);
  }
  return resolution;
}

CloudAddress resolve_cloud_url(const std::optional<std::string>& override_url,
                               const std::optional<std::string>& saved_url) {
  CloudResolution resolution = resolve_cloud_url_quietly(override_url, saved_url);
  for (const auto& [source, candidate] : resolution.refused) {
    log::warn(log::kCloud, "cloud_url_refused_insecure", {log::shown("source", source_log_name(source))});
  }
  return std::move(resolution.address);
}

CloudAddress current_cloud_url(Agent& agent) {
  const State state = snapshot_state(agent.store);
  return resolve_cloud_url(agent.config.cloud_url_override, state.cloud_url);
}

Result<std::string> check_cloud_url(std::string_view text) {
  std::string_view url = text::trim(text);
  while (url.ends_with('/')) url.remove_suffix(1);
  if (has_blank_or_control(url)) return fail(std::string(kNotAnAddress));
  if (url.find_first_of("#?") != std::string_view::npos) return fail(std::string(kNotAnAddress));
  if (!is_secure_cloud_address(url)) return fail(std::string(kMustBeHttps));
  return std::string(url);
}

bool is_secure_cloud_address(std::string_view text) {
  const std::string lower = ascii::to_lower(text::trim(text));
  const std::string_view copy = lower;
  bool secure = false;
  std::string_view rest;
  if (copy.starts_with("https://")) {
    secure = true;
    rest = copy.substr(8);
  } else if (copy.starts_with("http://")) {
    rest = copy.substr(7);
  } else {
    return false;
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  if (secure) return true;
  return is_loopback_host(host_of(authority));
}

}  // namespace orvanta::agent
