// The window's light or dark preference: the person's choice in the window (Light, Dark or
// System), and for System the desktop's own setting. The desktop says it through the settings
// portal's org.freedesktop.appearance color-scheme where there is one, else through GTK's own
// settings (its theme, which the desktop changes while the program runs).
#pragma once

#include <cstdint>
#include <optional>

#include "window_commands.hpp"

namespace orvanta::shell {

enum class ColorScheme { NoPreference, PreferDark, PreferLight };

// The portal's color-scheme value: 1 prefers dark, 2 prefers light, anything else has no
// preference.
ColorScheme color_scheme_from_portal(std::uint32_t value);

// The dark preference to give the window for the chosen theme and what the portal says (nothing
// when there is no portal): a value, or nothing to leave GTK's own setting in force.
std::optional<bool> window_prefers_dark(Theme chosen, std::optional<ColorScheme> desktop);

}  // namespace orvanta::shell
