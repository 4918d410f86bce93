#include "wake_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvanta::shell {
namespace {

TEST(WakeLine, IsThePortABlankAndTheToken) {
  EXPECT_EQ(format_wake_line(41234, "0123456789abcdef0123456789abcdef"),
            "41234 0123456789abcdef0123456789abcdef");
}

TEST(WakeLine, ReadsTheLineItsWriterMakes) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> port;
    std::string token;
  };
  const std::vector<Case> cases = {
      {"41234 abc", 41234, "abc"},
      {"  41234 abc \n", 41234, "abc"},
      {"\r\n41234 abc\t", 41234, "abc"},
      {"+80 abc", 80, "abc"},
      {"0 abc", 0, "abc"},
      {"65535 abc", 65535, "abc"},
      {"41234 two words", 41234, "two words"},
      {"41234  abc", 41234, " abc"},
      {"0041234 abc", 41234, "abc"},
      {"41234abc", std::nullopt, ""},
      {" abc", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"4l234 abc", std::nullopt, ""},
      {"65536 abc", std::nullopt, ""},
      {"99999999999999999999 abc", std::nullopt, ""},
      {"-1 abc", std::nullopt, ""},
      {"+ abc", std::nullopt, ""},
      {"++80 abc", std::nullopt, ""},
      {"41234 \xFF", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::optional<WakeAddress> address = parse_wake_line(c.text);
    ASSERT_EQ(address.has_value(), c.port.has_value()) << c.text;
    if (!address) continue;
    EXPECT_EQ(address->port, *c.port) << c.text;
    EXPECT_EQ(address->token, c.token) << c.text;
  }
}

}  // namespace
}  // namespace orvanta::shell
