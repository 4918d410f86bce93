#include "base/http_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <string>

#include "base/ascii.hpp"

namespace orvanta::http {
namespace {

std::string first_set(const std::function<const char*(const char*)>& lookup, const char* lower,
                      const char* upper) {
  for (const char* name : {lower, upper}) {
    const char* value = lookup(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

ProxyEnvironment read_proxy_environment(const std::function<const char*(const char*)>& lookup) {
  ProxyEnvironment environment;
  environment.http_proxy = first_set(lookup, "http_proxy", "HTTP_PROXY");
  environment.https_proxy = first_set(lookup, "https_proxy", "HTTPS_PROXY");
  environment.all_proxy = first_set(lookup, "all_proxy", "ALL_PROXY");
  environment.no_proxy = first_set(lookup, "no_proxy", "NO_PROXY");
  return environment;
}

ProxyEnvironment read_proxy_environment() {
  return read_proxy_environment([](const char* name) { return std::getenv(name); });
}

bool is_loopback_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string name = ascii::to_lower(host);
  if (name == "localhost") return true;

  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

ProxyChoice choose_proxy(const ProxyEnvironment& environment, std::string_view scheme,
                         std::string_view host) {
  if (is_loopback_host(host)) return {"", "*"};
  const std::string& for_scheme = scheme == "https" ? environment.https_proxy : environment.http_proxy;
  ProxyChoice choice;
  choice.proxy = !for_scheme.empty() ? for_scheme : environment.all_proxy;
  choice.no_proxy = environment.no_proxy;
  return choice;
}

}  // namespace orvanta::http
