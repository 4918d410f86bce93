// Which Orvanta Cloud address a new pairing uses: the environment override, else the address
// saved in the State, else the built-in default; an address must be https, plain http only to
// this computer. Nothing is cached: every call resolves afresh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace orvanta::agent {

class Agent;

inline constexpr std::string_view kDefaultCloudUrl = "https://cloud.orvanta.app";

// Where the address in use came from.
enum class Source { Default, Saved, Env };

std::string_view source_json_name(Source source);  // "default", "saved", "env"
std::string_view source_log_name(Source source);   // "Default", "Saved", "Env"

struct CloudAddress {
  std::string url;  // normalised: no surrounding blanks, no final "/"
  Source source = Source::Default;
};

// The first of the override and the saved address that is present, not blank and accepted by
// check_cloud_url, else the default. Each refused candidate logs the WARN event
// `cloud_url_refused_insecure` with its source.
CloudAddress resolve_cloud_url(const std::optional<std::string>& override_url,
                               const std::optional<std::string>& saved_url);

// The same choice without a word in the log: the address, and each candidate refused on the way
// (its source and its text), for callers that tell of refusals their own way.
struct CloudResolution {
  CloudAddress address;
  std::vector<std::pair<Source, std::string>> refused;
};
CloudResolution resolve_cloud_url_quietly(const std::optional<std::string>& override_url,
                                          const std::optional<std::string>& saved_url);

// resolve_cloud_url for the Agent's override and a copy of the State's saved address.
CloudAddress current_cloud_url(Agent& agent);

// The normalised address, or "That is not an address." or the https sentence.
Result<std::string> check_cloud_url(std::string_view text);

// True for https:// with a non-empty authority without a user part, and for http:// to
// localhost, 127.0.0.1 or [::1] (any port).
bool is_secure_cloud_address(std::string_view text);

}  // namespace orvanta::agent
