// The texts of the tray: its tooltip and the pause item, chosen from the window's status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta::shell {

// The three values of the status that the tray and start-up read.
struct TrayView {
  std::string state;  // "unpaired", "refused", "waiting" or "paired"
  bool paused = false;
  std::uint64_t waiting = 0;

  bool operator==(const TrayView&) const = default;
};

// By the first rule that fits: not paired, paused, offers waiting, else the plain name.
std::string tray_tooltip(std::string_view state, bool paused, std::uint64_t waiting);

// "Pause running programs" while running, "Resume running programs" while paused.
std::string_view pause_item_text(bool paused);

// The main window starts hidden only when the PC is paired and nothing waits for the person.
bool window_starts_visible(const TrayView& view);

}  // namespace orvanta::shell
