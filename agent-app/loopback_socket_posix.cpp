#include "loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/host_fs.hpp"

namespace orvanta::shell {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Milliseconds left until `deadline`, at least 0, for poll().
int millis_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until `fd` has one of `events` or the deadline passes; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, millis_left(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

int descriptor(const LoopbackSocket& socket) { return static_cast<int>(socket.native()); }

}  // namespace

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : native_(std::exchange(other.native_, kNone)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
  if (this != &other) {
    if (native_ != kNone) ::close(static_cast<int>(native_));
    native_ = std::exchange(other.native_, kNone);
  }
  return *this;
}

LoopbackSocket::~LoopbackSocket() {
  if (native_ != kNone) ::close(static_cast<int>(native_));
}

std::optional<std::string> read_until_end(const LoopbackSocket& socket, std::size_t limit,
                                          std::chrono::milliseconds time_limit) {
  const int fd = descriptor(socket);
  const Clock::time_point deadline = Clock::now() + time_limit;
  std::string bytes;
  char buffer[128];
  while (bytes.size() < limit) {
    if (!wait_for(fd, POLLIN, deadline)) return std::nullopt;
    const std::size_t room = std::min(sizeof(buffer), limit - bytes.size());
    const ssize_t got = ::recv(fd, buffer, room, MSG_DONTWAIT);
    if (got == 0) return bytes;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool send_all(const LoopbackSocket& socket, std::string_view bytes) {
  const int fd = descriptor(socket);
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool end_sending(const LoopbackSocket& socket) { return ::shutdown(descriptor(socket), SHUT_WR) == 0; }

Result<LoopbackSocket> connect_loopback(std::uint16_t port, std::chrono::milliseconds time_limit) {
  LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return fail(platform::os_error_text(errno));
  const int fd = descriptor(socket);
  const sockaddr_in address = loopback_address(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno != EINPROGRESS) return fail(platform::os_error_text(errno));
    if (!wait_for(fd, POLLOUT, Clock::now() + time_limit)) return fail(platform::os_error_text(ETIMEDOUT));
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
      return fail(platform::os_error_text(errno));
    if (error != 0) return fail(platform::os_error_text(error));
  }
  // Back to blocking writes; reads go through poll with a deadline.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return fail(platform::os_error_text(errno));
  return socket;
}

Result<Listener> listen_loopback() {
  LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return fail(platform::os_error_text(errno));
  const int fd = descriptor(socket);
  sockaddr_in address = loopback_address(0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0) {
    return fail(platform::os_error_text(errno));
  }
  socklen_t size = sizeof(address);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return fail(platform::os_error_text(errno));
  }
  return Listener{std::move(socket), ntohs(address.sin_port)};
}

Result<LoopbackSocket, AcceptFailure> accept_connection(const LoopbackSocket& listener) {
  LoopbackSocket connection(::accept4(descriptor(listener), nullptr, nullptr, SOCK_CLOEXEC));
  if (connection) return connection;
  switch (errno) {
    case EBADF:
    case EINVAL: return fail(AcceptFailure::SocketGone);
    case EINTR:
    case ECONNABORTED: return fail(AcceptFailure::TryAgain);
    default: return fail(AcceptFailure::TryAfterPause);
  }
}

}  // namespace orvanta::shell
