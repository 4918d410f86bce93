#include "tray_tooltip.hpp"

namespace orvanta::shell {

std::string tray_tooltip(std::string_view state, bool paused, std::uint64_t waiting) {
  if (state != "paired") return "Orvanta Agent: not paired";
  if (paused) return "Orvanta Agent: paused";
  if (waiting > 0) return "Orvanta Agent: " + std::to_string(waiting) + " waiting for you to allow";
  return "Orvanta Agent";
}

std::string_view pause_item_text(bool paused) {
  return paused ? "Resume running programs" : "Pause running programs";
}

bool window_starts_visible(const TrayView& view) { return !(view.state == "paired" && view.waiting == 0); }

}  // namespace orvanta::shell
