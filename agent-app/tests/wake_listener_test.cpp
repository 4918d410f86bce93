// The wake listener and the waking start over real loopback connections, in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "loopback_socket.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"
#include "wake_client.hpp"
#include "wake_file.hpp"
#include "wake_listener.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using orvanta::testing::read_file;
using orvanta::testing::TempDir;

class WakeListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_wake_listener(state.str(), [this] { ++wakes; }));
    const std::optional<WakeAddress> address = parse_wake_line(read_file(state.at("wake")));
    ASSERT_TRUE(address.has_value());
    port = address->port;
    token = address->token;
  }

  // Sends `bytes` (ending the sending direction when `end`) and gives what came back.
  std::optional<std::string> exchange(const std::string& bytes, bool end) {
    Result<LoopbackSocket> connection = connect_loopback(port, 2s);
    if (!connection) return std::nullopt;
    send_all(*connection, bytes);
    if (end) end_sending(*connection);
    return read_until_end(*connection, 64, 5s);
  }

  TempDir state;
  std::uint16_t port = 0;
  std::string token;
  std::atomic<int> wakes{0};
};

TEST_F(WakeListenerTest, AnswersOnlyTheExactToken) {
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(exchange(token, true), "ok");
  EXPECT_EQ(wakes.load(), 1);

  const std::vector<std::string> refused = {
      token + "\n", token.substr(1), "", std::string(100, 'a'), token + token + token, std::string(32, '0'),
  };
  for (const std::string& bytes : refused) {
    // Closed without a word (bytes left unread make the close a reset).
    EXPECT_EQ(exchange(bytes, true).value_or(""), "") << bytes;
  }
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_TRUE(wake_running_instance(state.str()));
  EXPECT_EQ(wakes.load(), 2);
}

TEST_F(WakeListenerTest, APeerThatKeepsSendingOpenGetsNoAnswer) {
  // The listener gives up after its 2 s and closes the connection without a word.
  EXPECT_EQ(exchange(token, false), "");
  EXPECT_EQ(wakes.load(), 0);
  // And serves the next connection as usual.
  EXPECT_EQ(exchange(token, true), "ok");
}

TEST_F(WakeListenerTest, AWakeFileThatCannotBeReadFailsAtOnce) {
  const std::vector<std::string> lines = {
      "",
      "  " + std::to_string(port) + " " + token + "\r\n",
      std::to_string(port) + token,
      "port " + token,
      "70000 " + token,
      std::to_string(port) + " wrong-token",
  };
  const std::vector<bool> answered = {false, true, false, false, false, false};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    state.write("wake", lines[i]);
    EXPECT_EQ(wake_running_instance(state.str()), answered[i]) << lines[i];
  }
  std::filesystem::remove(platform::path_from_utf8(state.at("wake")));
  EXPECT_FALSE(wake_running_instance(state.str()));
  EXPECT_EQ(wakes.load(), 1);
}

}  // namespace
}  // namespace orvanta::shell
