#include "appearance.hpp"

namespace orvanta::shell {

ColorScheme color_scheme_from_portal(std::uint32_t value) {
  if (value == 1) return ColorScheme::PreferDark;
  if (value == 2) return ColorScheme::PreferLight;
  return ColorScheme::NoPreference;
}

std::optional<bool> window_prefers_dark(Theme chosen, std::optional<ColorScheme> desktop) {
  if (chosen == Theme::Dark) return true;
  if (chosen == Theme::Light) return false;
  if (desktop == ColorScheme::PreferDark) return true;
  if (desktop == ColorScheme::PreferLight) return false;
  return std::nullopt;
}

}  // namespace orvanta::shell
