// Which proxy a request takes, and which hosts are this computer's own loopback addresses.
#include "base/http_proxy.hpp"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace orvanta::http {
namespace {

TEST(ProxyChoice, FollowsTheSchemeAndSkipsLoopback) {
  // The values stand in the order http, https, all, no_proxy. Each has its own text, so a result
  // shows which of them was taken.
  const ProxyEnvironment environment{"http://web-proxy:1", "http://tls-proxy:2", "http://any-proxy:3",
                                     "intranet.example"};
  // With no proxy for either scheme, the one for all schemes steps in.
  const ProxyEnvironment only_all{"", "", "http://any-proxy:3", ""};
  struct Case {
    const ProxyEnvironment* environment;
    const char* scheme;
    const char* host;
    ProxyChoice expected;
  };
  const Case cases[] = {
      {&environment, "http", "cloud.example", {"http://web-proxy:1", "intranet.example"}},
      {&environment, "https", "cloud.example", {"http://tls-proxy:2", "intranet.example"}},
      {&only_all, "http", "cloud.example", {"http://any-proxy:3", ""}},
      {&only_all, "https", "cloud.example", {"http://any-proxy:3", ""}},
      {&environment, "http", "localhost", {"", "*"}},
      {&environment, "http", "LocalHost.", {"", "*"}},
      {&environment, "http", "127.0.0.1", {"", "*"}},
      {&environment, "https", "127.1.2.3", {"", "*"}},
      {&environment, "http", "[::1]", {"", "*"}},
      {&environment, "http", "[::ffff:127.0.0.1]", {"", "*"}},
      {&environment, "http", "128.0.0.1", {"http://web-proxy:1", "intranet.example"}},
      {&environment, "http", "localhost.example", {"http://web-proxy:1", "intranet.example"}},
      {&environment, "http", "[::2]", {"http://web-proxy:1", "intranet.example"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_proxy(*c.environment, c.scheme, c.host), c.expected) << c.scheme << " " << c.host;
  }
}

TEST(ProxyEnvironment, ReadsLowerCaseFirstThenUpperCase) {
  // http_proxy is set in both cases to show which wins, HTTPS_PROXY only in upper case, and
  // all_proxy is set but empty.
  const std::map<std::string, std::string> variables = {
      {"http_proxy", "lower-http"},   {"HTTP_PROXY", "upper-http"},
      {"HTTPS_PROXY", "upper-https"}, {"all_proxy", ""},
      {"ALL_PROXY", "upper-all"},     {"NO_PROXY", "upper-no"},
  };
  // The lookup is passed in, so the test does not depend on the variables of the process that runs
  // it. It keeps an unset variable (nullopt) apart from one set to an empty text.
  const auto environment = read_proxy_environment([&](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
  EXPECT_EQ(environment.http_proxy, "lower-http");
  EXPECT_EQ(environment.https_proxy, "upper-https");
  EXPECT_EQ(environment.all_proxy, "upper-all");  // an empty value counts as unset
  EXPECT_EQ(environment.no_proxy, "upper-no");
}

TEST(LoopbackHost, ReadsAddressesAsTheSystemDoes) {
  struct Case {
    const char* host;
    bool loopback;
  };
  // An IPv6 group has at most four digits, so "::01" passes and "::00001" does not. "::" has to
  // stand for at least one group: after six zeros it fits, after seven zeros and with the final 1
  // all eight places are taken. An IPv4 tail counts as two groups. In "::ffff:7f00:1" the last two
  // groups are 127.0 and 0.1, so it is the mapped 127.0.0.1.
  const Case cases[] = {
      {"localhost", true},
      {"LOCALHOST.", true},
      {"127.0.0.1", true},
      {"127.255.255.255", true},
      {"[127.0.0.1]", true},
      {"126.255.255.255", false},
      {"127.0.0.01", false},  // a leading zero is no IPv4 address
      {"127.1", false},
      {"127.0.0.256", false},
      {"127.0.0.1.", true},  // a trailing point ends a host name
      {"127.0.0.1..", false},
      {"127.0.0.", false},
      {"1127.0.0.1", false},
      {"::1", true},
      {"[::1]", true},
      {"0:0:0:0:0:0:0:1", true},
      {"0000:0000:0000:0000:0000:0000:0000:0001", true},
      {"::0:1", true},
      {"0::1", true},
      {"::01", true},
      {"::00001", false},
      {"::1:1", false},
      {"1::1", false},
      {"::", false},
      {"::ffff:127.0.0.1", true},
      {"::FFFF:127.9.8.7", true},
      {"0:0:0:0:0:ffff:127.0.0.1", true},
      {"::ffff:7f00:1", true},
      {"::ffff:128.0.0.1", false},
      {"::127.0.0.1", false},  // IPv4-compatible, not IPv4-mapped
      {"::ffff:127.0.0.1:1", false},
      {":::1", false},
      {":1", false},
      {"::1:", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"0:0:0:0:0:0:0::1", false},
      {"0:0:0:0:0:0::1", true},
      {"::1%lo", false},
      {"::1::", false},
      {"0:0:0:0:0:ffff:0:127.0.0.1", false},
      {"[::1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The host is streamed into the message, since all cases share this line.
    EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
  }
}

}  // namespace
}  // namespace orvanta::http
