// Keeps the window's colour preference (GTK's gtk-application-prefer-dark-theme, which the title
// bar and the page's prefers-color-scheme follow) in line with the person's choice and, for
// "System", with the desktop's setting while the program runs: the settings portal's
// color-scheme, followed through its SettingChanged signal, or else GTK's own settings, which the
// desktop changes itself (the theme through XSETTINGS, say).
#pragma once

#include <gtk/gtk.h>

#include "window_commands.hpp"

namespace orvanta::shell {

// Starts following the desktop's setting for `settings` (UI thread).
void follow_desktop_appearance(GtkSettings* settings);

// The person's choice from the window (UI thread).
void choose_appearance(GtkSettings* settings, Theme theme);

}  // namespace orvanta::shell
