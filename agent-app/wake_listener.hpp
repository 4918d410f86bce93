// The running instance's side of the wake exchange: a port on 127.0.0.1 whose number and secret
// token go into the `wake` file, served by a plain thread for the life of the process.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "loopback_socket.hpp"

namespace orvanta::shell {

// Binds the port, writes the `wake` file (created or emptied, readable by this account only) and
// starts the listener thread, which is never joined. For every connection whose peer sends
// exactly the token and then ends its sending direction, `on_wake` runs on the listener thread
// (it must only queue work and return) and the peer is answered "ok". Gives the first error.
Status<> start_wake_listener(const std::string& state_dir, std::function<void()> on_wake);

// How long the listener waits before it accepts again after an accept failed for a shortage of
// descriptors or memory, so that the shortage does not make it spin.
inline constexpr std::chrono::milliseconds kAcceptRetryPause{100};

// Whether the peer of an accepted connection sent exactly `token` and ended its sending
// direction within 2 s, in at most 64 bytes.
bool wake_token_matches(const LoopbackSocket& connection, std::string_view token);

}  // namespace orvanta::shell
