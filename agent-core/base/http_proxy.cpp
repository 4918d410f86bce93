/*
 * Chooses the proxy settings for a request from its scheme, its host and proxy variables read
 * beforehand. read_proxy_environment turns the variables into a ProxyEnvironment; choose_proxy
 * combines that with one request and asks is_loopback_host first, so a loopback host overrides
 * whatever the variables say. Hosts are judged by parsing their text, without a name lookup, so
 * the answer depends only on the text given. Nothing is kept between calls.
 */
#include "base/http_proxy.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "base/environment.hpp"

namespace orvanta::http {
namespace {

// An empty value does not end the search: with http_proxy empty and HTTP_PROXY set, the upper-case
// value is taken. An empty result means that neither name gave a value.
std::string first_set(const EnvironmentLookup& lookup, const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    std::optional<std::string> value = lookup(name);
    if (value && !value->empty()) return std::move(*value);
  }
  return {};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four bytes of a dotted IPv4 address: exactly four decimal parts of 0 to 255, none with a
// leading zero (the forms inet_pton accepts).
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
  std::array<std::uint8_t, 4> address{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < address.size(); ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const std::size_t start = at;
    unsigned value = 0;
    // Stopping after three digits keeps value at 999 or below. In "1270.0.0.1" the 0 after 127 is
    // left over and fails the next part's test for a dot.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    address[part] = static_cast<std::uint8_t>(value);
  }
  if (at != text.size()) return std::nullopt;
  return address;
}

// The sixteen bytes of an IPv6 address in its text forms (groups of one to four hex digits, one
// "::" at most, a dotted IPv4 address as the last 32 bits; no zone), as inet_pton reads them.
std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text) {
  std::array<std::uint8_t, 16> address{};
  std::size_t filled = 0;
  std::optional<std::size_t> gap;  // where "::" stands, in bytes
  std::size_t at = 0;
  if (text.starts_with("::")) {
    gap = 0;
    at = 2;
  } else if (text.starts_with(':')) {
    return std::nullopt;
  }
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(':', at), text.size());
    const std::string_view piece = text.substr(at, end - at);
    if (piece.find('.') != std::string_view::npos) {
      const auto v4 = parse_ipv4(piece);
      // The dotted form must be the last piece and needs four free bytes, so at most twelve may be
      // filled before it.
      if (!v4 || end != text.size() || filled > address.size() - v4->size()) return std::nullopt;
      for (const std::uint8_t byte : *v4) address[filled++] = byte;
      break;
    }
    // Groups fill two bytes at a time, so this one test for a full address covers both writes
    // below.
    if (piece.empty() || piece.size() > 4 || filled == address.size()) return std::nullopt;
    unsigned group = 0;
    for (const char c : piece) {
      const int digit = hex_value(c);
      if (digit < 0) return std::nullopt;
      group = group << 4 | static_cast<unsigned>(digit);
    }
    address[filled++] = static_cast<std::uint8_t>(group >> 8);
    address[filled++] = static_cast<std::uint8_t>(group & 0xFF);
    if (end == text.size()) break;
    at = end + 1;
    // A second colon here is the "::", remembered as the number of bytes before it: 2 for "1::2".
    // A third colon would leave an empty piece, which the next round refuses.
    if (at < text.size() && text[at] == ':') {
      if (gap) return std::nullopt;
      gap = filled;
      ++at;
    } else if (at == text.size()) {
      return std::nullopt;  // one colon at the end
    }
  }
  if (!gap) {
    if (filled != address.size()) return std::nullopt;
    return address;
  }
  if (filled == address.size()) return std::nullopt;  // "::" that stands for no group
  // The groups after the gap move to the end; the gap becomes zeros.
  const std::size_t after = filled - *gap;
  // Works from the last byte down, so a byte is moved before its place is overwritten. For "::1",
  // gap is 0 and filled is 2: byte 1 moves to 15, byte 0 to 14, and the rest stays zero.
  for (std::size_t i = 0; i < after; ++i) {
    address[address.size() - 1 - i] = address[filled - 1 - i];
    address[filled - 1 - i] = 0;
  }
  return address;
}

}  // namespace

ProxyEnvironment read_proxy_environment(const EnvironmentLookup& lookup) {
  ProxyEnvironment environment;
  environment.http_proxy = first_set(lookup, "http_proxy", "HTTP_PROXY");
  environment.https_proxy = first_set(lookup, "https_proxy", "HTTPS_PROXY");
  environment.all_proxy = first_set(lookup, "all_proxy", "ALL_PROXY");
  environment.no_proxy = first_set(lookup, "no_proxy", "NO_PROXY");
  return environment;
}

ProxyEnvironment read_proxy_environment() {
  return read_proxy_environment([](const char* name) { return environment_variable(name); });
}

bool is_loopback_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // One final dot is dropped, so "localhost." is recognized like "localhost".
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string name = ascii::to_lower(host);
  if (name == "localhost") return true;

  if (const auto v4 = parse_ipv4(name)) return (*v4)[0] == 127;
  const auto v6 = parse_ipv6(name);
  if (!v6) return false;
  // ::1, or an IPv4-mapped address (::ffff:a.b.c.d) in 127.0.0.0/8.
  const auto zeros_before = [&v6](std::size_t end) {
    for (std::size_t i = 0; i < end; ++i) {
      if ((*v6)[i] != 0) return false;
    }
    return true;
  };
  if (zeros_before(15) && (*v6)[15] == 1) return true;
  return zeros_before(10) && (*v6)[10] == 0xFF && (*v6)[11] == 0xFF && (*v6)[12] == 127;
}

ProxyChoice choose_proxy(const ProxyEnvironment& environment, std::string_view scheme,
                         std::string_view host) {
  // Tested before any variable is looked at, so no proxy setting can apply to a loopback host.
  if (is_loopback_host(host)) return {"", "*"};
  const std::string& for_scheme = scheme == "https" ? environment.https_proxy : environment.http_proxy;
  ProxyChoice choice;
  // The scheme's own variable wins; all_proxy only fills in when that one is empty. If both are
  // empty, proxy stays empty.
  choice.proxy = !for_scheme.empty() ? for_scheme : environment.all_proxy;
  choice.no_proxy = environment.no_proxy;
  return choice;
}

}  // namespace orvanta::http
