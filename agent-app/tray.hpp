// The tray icon: its tooltip and pause item follow the window's status once a second; a left
// click shows the main window, the menu opens the window, pauses or resumes, or quits.
#pragma once

#include "base/result.hpp"

namespace orvanta::shell {

struct App;

// Builds the menu and the icon and starts the once-a-second refresh; the first error otherwise.
Status<> build_tray(App& app);

// Whether the desktop shows the tray icon now: the StatusNotifierItem taken by a panel, or the
// status icon docked in a system tray. UI thread only.
bool tray_icon_is_shown(const App& app);

}  // namespace orvanta::shell
