#include "wake_listener.hpp"

#include <chrono>
#include <thread>
#include <utility>

#include "base/digest.hpp"
#include "loopback_socket.hpp"
#include "platform/atomic_file.hpp"
#include "platform/host_fs.hpp"
#include "wake_file.hpp"

namespace orvanta::shell {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadTimeLimit = 2s;
constexpr std::size_t kTokenReadLimit = 64;

Status<> write_wake_file(const std::string& path, std::string_view line) {
  // An older file may have been readable by others; the token is this account's alone. Written
  // whole or not at all, so that a second start never reads half a token.
  platform::AtomicWriteOptions options;
  options.new_file_mode = 0600;
  options.keep_replaced_mode = false;
  if (auto written = platform::write_file_atomically(path, line, options); !written) {
    return fail(std::move(written).error().text);
  }
  return done;
}

// Serves connections one after another for the life of the process.
void serve(LoopbackSocket listener, std::string token, std::function<void()> on_wake) {
  for (;;) {
    Result<LoopbackSocket, AcceptFailure> connection = accept_connection(listener);
    if (!connection) {
      if (connection.error() == AcceptFailure::SocketGone) return;
      if (connection.error() == AcceptFailure::TryAfterPause) std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    if (!wake_token_matches(*connection, token)) continue;
    on_wake();
    send_all(*connection, kWakeAnswer);
  }
}

}  // namespace

bool wake_token_matches(const LoopbackSocket& connection, std::string_view token) {
  const std::optional<std::string> sent = read_until_end(connection, kTokenReadLimit, kReadTimeLimit);
  return sent && *sent == token;
}

Status<> start_wake_listener(const std::string& state_dir, std::function<void()> on_wake) {
  ASSIGN_OR_RETURN(Listener listener, listen_loopback());
  std::string token = random_hex_id();
  if (Status<> written = write_wake_file(platform::join_path(state_dir, kWakeFileName),
                                         format_wake_line(listener.port, token));
      !written) {
    return written;
  }
  std::thread(serve, std::move(listener.socket), std::move(token), std::move(on_wake)).detach();
  return done;
}

}  // namespace orvanta::shell
