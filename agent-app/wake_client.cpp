/*
 * Reads the port and token from the state folder's `wake` file, sends the token over a loopback
 * connection and compares the reply with the expected answer; each failing step ends the attempt
 * with false.
 */
#include "wake_client.hpp"

#include <chrono>
#include <optional>

#include "loopback_socket.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "wake_file.hpp"

namespace orvanta::shell {

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeLimit = 2s;
constexpr auto kReadTimeLimit = 2s;
constexpr std::size_t kAnswerLimit = 8;

}  // namespace

bool wake_running_instance(const std::string& state_dir) {
  const Result<std::string, int> line =
      platform::read_whole_file(platform::join_path(state_dir, kWakeFileName));
  if (!line) return false;
  const std::optional<WakeAddress> address = parse_wake_line(*line);
  if (!address) return false;
  Result<LoopbackSocket> connection = connect_loopback(address->port, kConnectTimeLimit);
  if (!connection) return false;
  if (!send_all(*connection, address->token)) return false;
  // Without this the listener would keep waiting for more of the token until its time limit, and
  // would then send no answer.
  if (!end_sending(*connection)) return false;
  const std::optional<std::string> answer = read_until_end(*connection, kAnswerLimit, kReadTimeLimit);
  return answer && *answer == kWakeAnswer;
}

}  // namespace orvanta::shell
