// What the command bridge does with one message from the app's page, apart from the web view:
// it reads the message, refuses what it cannot take, and runs the command. The web view's own
// part (checking that the message came from the app's page, taking its text, and carrying the
// answer back to the page) stays with each engine.
#pragma once

#include <functional>
#include <string_view>

#include "base/async.hpp"
#include "base/result.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

// Where one call's answer goes: the value, or the refusal text.
using BridgeAnswer = std::function<void(CommandAnswer)>;

// Sets the calling window's appearance; on the UI thread.
using SetTheme = std::function<Status<>(Theme)>;

// Handles one message of the bridge, called on the UI thread. A message that cannot be read, an
// unknown command and a wrong `theme` are refused at once, and `set_theme` is answered at once,
// inside this call. `status` is read as one job on `executor`, and every other command runs as a
// task there; their answers reach `answer` through post_to_ui, on the UI thread.
void dispatch_bridge_message(WindowCommands& commands, const async::Executor& executor, std::string_view text,
                             std::string_view key, const SetTheme& set_theme, BridgeAnswer answer);

}  // namespace orvanta::shell
