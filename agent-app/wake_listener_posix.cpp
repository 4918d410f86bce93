/*
 * Opens a loopback port, publishes its number with a newly made token in the `wake` file, and
 * answers connections on a detached thread. The listening socket is made before the file is
 * written, because the line needs its port. From then on the thread owns the socket, the token and
 * the callback, and it handles one connection at a time.
 */
#include "wake_listener.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "base/digest.hpp"
#include "loopback_socket.hpp"
#include "platform/host_fs.hpp"
#include "wake_file.hpp"

namespace orvanta::shell {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadTimeLimit = 2s;
constexpr std::size_t kTokenReadLimit = 64;

Status<> write_wake_file(const std::string& path, std::string_view line) {
  // The mode given here applies only when the file is created; a file that exists keeps its own
  // until fchmod sets it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(platform::os_error_text(errno));
  platform::UniqueFd file(fd);  // closes the descriptor on every way out
  // An older file may have been readable by others; the token is this account's alone.
  if (::fchmod(fd, 0600) != 0) return fail(platform::os_error_text(errno));
  while (!line.empty()) {
    const ssize_t written = ::write(fd, line.data(), line.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(platform::os_error_text(errno));
    }
    // A write may take fewer bytes than it was given: if 30 of 38 go out, the next turn writes the
    // remaining 8.
    line.remove_prefix(static_cast<std::size_t>(written));
  }
  return done;
}

// Serves connections one after another for the life of the process.
void serve(platform::UniqueFd listener, std::string token, std::function<void()> on_wake) {
  for (;;) {
    platform::UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      if (errno == EBADF || errno == EINVAL) return;  // the socket itself is gone
      continue;
    }
    // A peer with a wrong token, or with none in time, gets no answer; its connection closes as
    // this turn's descriptor goes out of scope.
    if (!wake_token_matches(connection.get(), token)) continue;
    on_wake();
    send_all(connection.get(), kWakeAnswer);
  }
}

}  // namespace

bool wake_token_matches(int connection, std::string_view token) {
  const std::optional<std::string> sent = read_until_end(connection, kTokenReadLimit, kReadTimeLimit);
  return sent && *sent == token;
}

Status<> start_wake_listener(const std::string& state_dir, std::function<void()> on_wake) {
  Result<Listener> listener = listen_loopback();
  if (!listener) return fail(std::move(listener).error());
  std::string token = random_hex_id();
  if (Status<> written = write_wake_file(platform::join_path(state_dir, kWakeFileName),
                                         format_wake_line(listener->port, token));
      !written) {
    return written;
  }
  std::thread(serve, std::move(listener->socket), std::move(token), std::move(on_wake)).detach();
  return done;
}

}  // namespace orvanta::shell
