// The small socket steps of the wake exchange on 127.0.0.1: bounded reads, whole writes that never
// raise SIGPIPE, and a connection attempt with a time limit. Every descriptor is close-on-exec.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/unique_fd.hpp"

namespace orvanta::shell {

// Reads until the peer ends its sending direction or `limit` bytes have arrived, all within
// `time_limit`; nothing on a read error or when the time runs out first.
std::optional<std::string> read_until_end(int fd, std::size_t limit, std::chrono::milliseconds time_limit);

// Writes all of `bytes` (MSG_NOSIGNAL); false on any failure.
bool send_all(int fd, std::string_view bytes);

// A TCP connection to 127.0.0.1:`port`, given `time_limit` to be made; or the system's error.
Result<platform::UniqueFd> connect_loopback(std::uint16_t port, std::chrono::milliseconds time_limit);

// A listening TCP socket on 127.0.0.1 with a port the system chooses, and that port.
struct Listener {
  platform::UniqueFd socket;
  std::uint16_t port = 0;
};
Result<Listener> listen_loopback();

}  // namespace orvanta::shell
