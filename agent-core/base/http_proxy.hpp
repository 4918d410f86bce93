// Which proxy the HTTP client uses for one request. The proxy variables are read from the
// environment once, in both letter cases (lower case first); a request to this computer's own
// loopback address never goes through a proxy, so that a secret sent over plain http to a local
// service never leaves the computer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::http {

struct ProxyEnvironment {
  std::string http_proxy;   // http_proxy, else HTTP_PROXY
  std::string https_proxy;  // https_proxy, else HTTPS_PROXY
  std::string all_proxy;    // all_proxy, else ALL_PROXY
  std::string no_proxy;     // no_proxy, else NO_PROXY
};

// Reads the variables through `lookup` (which gives nullopt for an unset variable); an empty
// value counts as unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;
ProxyEnvironment read_proxy_environment(const EnvironmentLookup& lookup);
ProxyEnvironment read_proxy_environment();  // from the process environment

// What to give libcurl for one request: `proxy` empty means no proxy at all; `no_proxy` is the
// list of hosts that bypass it ("*" for every host).
struct ProxyChoice {
  std::string proxy;
  std::string no_proxy;
  bool operator==(const ProxyChoice&) const = default;
};

// `scheme` is "http" or "https" in lower case; `host` as the address names it (an IPv6 address
// in brackets or without).
ProxyChoice choose_proxy(const ProxyEnvironment& environment, std::string_view scheme, std::string_view host);

// True for "localhost", an address in 127.0.0.0/8 and ::1 (also as an IPv4-mapped address).
bool is_loopback_host(std::string_view host);

}  // namespace orvanta::http
