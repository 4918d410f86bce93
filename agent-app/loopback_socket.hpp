// The small socket steps of the wake exchange on 127.0.0.1: bounded reads, whole writes that never
// raise SIGPIPE, a connection attempt with a time limit, and accepting. No socket is inherited by
// a program the agent starts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::shell {

// One socket of this system (a descriptor on POSIX, a SOCKET on Windows), closed when its owner
// goes away.
class LoopbackSocket {
 public:
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;

  LoopbackSocket() = default;
  explicit LoopbackSocket(Native native) : native_(native) {}
  LoopbackSocket(LoopbackSocket&& other) noexcept;
  LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  ~LoopbackSocket();

  Native native() const { return native_; }
  explicit operator bool() const { return native_ != kNone; }

 private:
  Native native_ = kNone;
};

// Reads until the peer ends its sending direction or `limit` bytes have arrived, all within
// `time_limit`; nothing on a read error or when the time runs out first.
std::optional<std::string> read_until_end(const LoopbackSocket& socket, std::size_t limit,
                                          std::chrono::milliseconds time_limit);

// Writes all of `bytes`; false on any failure.
bool send_all(const LoopbackSocket& socket, std::string_view bytes);

// Shuts down the sending direction (end of stream for the peer); false on failure.
bool end_sending(const LoopbackSocket& socket);

// A TCP connection to 127.0.0.1:`port`, given `time_limit` to be made; or the system's error.
Result<LoopbackSocket> connect_loopback(std::uint16_t port, std::chrono::milliseconds time_limit);

// A listening TCP socket on 127.0.0.1 with a port the system chooses, and that port.
struct Listener {
  LoopbackSocket socket;
  std::uint16_t port = 0;
};
Result<Listener> listen_loopback();

// Why an accept gave no connection.
enum class AcceptFailure {
  TryAgain,       // an interruption, or a peer that gave up before it was accepted
  TryAfterPause,  // a shortage (descriptors, memory) that lasts a while: retrying at once would spin
  SocketGone,     // the listening socket itself is gone
};

// Waits for the next connection on `listener`.
Result<LoopbackSocket, AcceptFailure> accept_connection(const LoopbackSocket& listener);

}  // namespace orvanta::shell
