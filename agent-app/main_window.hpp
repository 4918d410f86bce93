// The main window: a GTK window titled "Orvanta Agent" holding the web view of the app's page.
// It is made once at start and never destroyed; closing it only hides it.
#pragma once

#include "base/result.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

struct App;

// Builds the window (920 x 700, at least 600 x 480, centred), its web view with the command
// bridge, and loads the page; shows it when `visible`. Fills app.main_window and app.view.
Status<> create_main_window(App& app, bool visible);

// Takes the window out of the minimized state, shows it and gives it the keyboard focus.
void show_main_window(App& app);

// show_main_window, then asks for the person's attention (the urgency hint, cleared once the
// window has the focus) while the window is not the active one.
void bring_window_forward(App& app);

// Sets the window's colour preference: the dark or light variant of the desktop theme, or the
// desktop's own setting, followed while the program runs.
Status<> set_window_theme(App& app, Theme theme);

}  // namespace orvanta::shell
