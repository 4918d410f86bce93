// The set-up step that runs once the main loop is ready: the main window, the tray, the pointer
// ring's window, the wake listener, the Agent's show-window hook and the Agent's run loop.
#pragma once

#include "base/result.hpp"

namespace orvanta::shell {

struct App;

// Runs on the UI thread. Gives the first error of the window, the tray or the pointer window; a wake listener that
// cannot start is logged (WARN wake_listen_failed) and the program runs on without it.
Status<> setup_app(App& app);

}  // namespace orvanta::shell
