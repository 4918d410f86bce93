// The pointer ring's window: a small borderless, click-through, always-on-top window showing the
// ring page (pointer.html), made once by set-up and only ever shown, moved and hidden.
#pragma once

#include "base/result.hpp"

namespace orvanta::shell {

struct App;
class DesktopScreen;

// Builds the window (hidden, never taking the focus, ignoring the mouse) on the UI thread and
// hands it to `screen`, whose ring operations use it from then on. Gives the first failure.
Status<> create_pointer_window(DesktopScreen& screen, App& app);

}  // namespace orvanta::shell
