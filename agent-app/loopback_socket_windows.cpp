// Winsock on 127.0.0.1. Sockets are made without the inherit flag, so that no program the agent
// starts holds the wake port or a connection open.
#include <winsock2.h>
// After winsock2.h:
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <utility>

#include "loopback_socket.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {

namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process and never cleaned up: the listener lives until the
// process ends.
bool winsock_started() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

std::string last_socket_error() { return platform::os_error_text(::WSAGetLastError()); }

SOCKET native_socket(const LoopbackSocket& socket) { return static_cast<SOCKET>(socket.native()); }

LoopbackSocket::Native to_native(SOCKET socket) {
  return socket == INVALID_SOCKET ? LoopbackSocket::kNone : static_cast<LoopbackSocket::Native>(socket);
}

LoopbackSocket new_stream_socket() {
  if (!winsock_started()) return LoopbackSocket();
  return LoopbackSocket(
      to_native(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
}

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(port);
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  return address;
}

// What is left until `deadline`, at least 0, for select().
timeval time_left(Clock::time_point deadline) {
  const auto left = std::max<std::chrono::microseconds::rep>(
      0, std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count());
  timeval value{};
  value.tv_sec = static_cast<long>(left / 1000000);
  value.tv_usec = static_cast<long>(left % 1000000);
  return value;
}

// Waits until `socket` can be read (or, with `for_writing`, has connected or failed to) or the
// deadline passes; false on time-out or error.
bool wait_for(SOCKET socket, bool for_writing, Clock::time_point deadline) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(socket, &ready);
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(socket, &failed);
  timeval limit = time_left(deadline);
  // A failed connection attempt shows in the third set, not as writable.
  const int count = for_writing ? ::select(0, nullptr, &ready, &failed, &limit)
                                : ::select(0, &ready, nullptr, nullptr, &limit);
  return count > 0;
}

bool set_blocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  // FIONBIO's value does not fit ioctlsocket's signed parameter: Winsock's own headers cast it.
  return ::ioctlsocket(socket, static_cast<long>(static_cast<std::uint32_t>(FIONBIO)), &non_blocking) == 0;
}

}  // namespace

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : native_(std::exchange(other.native_, kNone)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
  if (this != &other) {
    if (native_ != kNone) ::closesocket(static_cast<SOCKET>(native_));
    native_ = std::exchange(other.native_, kNone);
  }
  return *this;
}

LoopbackSocket::~LoopbackSocket() {
  if (native_ != kNone) ::closesocket(static_cast<SOCKET>(native_));
}

std::optional<std::string> read_until_end(const LoopbackSocket& socket, std::size_t limit,
                                          std::chrono::milliseconds time_limit) {
  const SOCKET native = native_socket(socket);
  const Clock::time_point deadline = Clock::now() + time_limit;
  std::string bytes;
  char buffer[128];
  while (bytes.size() < limit) {
    if (!wait_for(native, false, deadline)) return std::nullopt;
    const int room = static_cast<int>(std::min(sizeof(buffer), limit - bytes.size()));
    const int got = ::recv(native, buffer, room, 0);
    if (got == 0) return bytes;
    if (got == SOCKET_ERROR) {
      if (::WSAGetLastError() == WSAEINTR) continue;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool send_all(const LoopbackSocket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    const int sent = ::send(native_socket(socket), bytes.data(), piece, 0);
    if (sent == SOCKET_ERROR) {
      if (::WSAGetLastError() == WSAEINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool end_sending(const LoopbackSocket& socket) { return ::shutdown(native_socket(socket), SD_SEND) == 0; }

Result<LoopbackSocket> connect_loopback(std::uint16_t port, std::chrono::milliseconds time_limit) {
  LoopbackSocket socket = new_stream_socket();
  if (!socket) return fail(last_socket_error());
  const SOCKET native = native_socket(socket);
  if (!set_blocking(native, false)) return fail(last_socket_error());
  const sockaddr_in address = loopback_address(port);
  if (::connect(native, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return fail(last_socket_error());
    if (!wait_for(native, true, Clock::now() + time_limit))
      return fail(platform::os_error_text(WSAETIMEDOUT));
    int error = 0;
    int size = sizeof(error);
    if (::getsockopt(native, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
      return fail(last_socket_error());
    if (error != 0) return fail(platform::os_error_text(error));
  }
  // Back to blocking writes; reads go through select with a deadline.
  if (!set_blocking(native, true)) return fail(last_socket_error());
  return socket;
}

Result<Listener> listen_loopback() {
  LoopbackSocket socket = new_stream_socket();
  if (!socket) return fail(last_socket_error());
  const SOCKET native = native_socket(socket);
  // No other socket may take the port over while it is ours.
  BOOL exclusive = TRUE;
  sockaddr_in address = loopback_address(0);
  if (::setsockopt(native, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof(exclusive)) != 0 ||
      ::bind(native, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(native, 8) != 0) {
    return fail(last_socket_error());
  }
  int size = sizeof(address);
  if (::getsockname(native, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return fail(last_socket_error());
  }
  return Listener{std::move(socket), ::ntohs(address.sin_port)};
}

Result<LoopbackSocket, AcceptFailure> accept_connection(const LoopbackSocket& listener) {
  LoopbackSocket connection(to_native(::accept(native_socket(listener), nullptr, nullptr)));
  if (connection) {
    // An accepted socket does not take the listening socket's no-inherit flag everywhere. The
    // moment between the two calls is harmless: programs are started with an explicit list of
    // the handles they inherit.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(native_socket(connection)), HANDLE_FLAG_INHERIT, 0);
    return connection;
  }
  switch (::WSAGetLastError()) {
    case WSAENOTSOCK:
    case WSAEINVAL:
    case WSANOTINITIALISED: return fail(AcceptFailure::SocketGone);
    case WSAEINTR:
    case WSAECONNRESET: return fail(AcceptFailure::TryAgain);
    default: return fail(AcceptFailure::TryAfterPause);
  }
}

}  // namespace orvanta::shell
