// The window's light or dark preference from the person's choice and the desktop's setting.
#include "appearance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace orvanta::shell {
namespace {

TEST(Appearance, AChoiceWinsAndSystemFollowsThePortalOrElseGtk) {
  struct Case {
    Theme chosen;
    std::optional<ColorScheme> desktop;
    std::optional<bool> dark;
  };
  const std::vector<Case> cases = {
      {Theme::Dark, ColorScheme::PreferLight, true},
      {Theme::Dark, std::nullopt, true},
      {Theme::Light, ColorScheme::PreferDark, false},
      {Theme::Light, std::nullopt, false},
      {Theme::System, ColorScheme::PreferDark, true},
      {Theme::System, ColorScheme::PreferLight, false},
      {Theme::System, ColorScheme::NoPreference, std::nullopt},  // GTK's own setting
      {Theme::System, std::nullopt, std::nullopt},               // no portal
  };
  for (const Case& c : cases) EXPECT_EQ(window_prefers_dark(c.chosen, c.desktop), c.dark);

  EXPECT_EQ(color_scheme_from_portal(0), ColorScheme::NoPreference);
  EXPECT_EQ(color_scheme_from_portal(1), ColorScheme::PreferDark);
  EXPECT_EQ(color_scheme_from_portal(2), ColorScheme::PreferLight);
  EXPECT_EQ(color_scheme_from_portal(7), ColorScheme::NoPreference);
}

}  // namespace
}  // namespace orvanta::shell
