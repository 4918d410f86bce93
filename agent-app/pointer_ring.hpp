// The pointer ring's window as the screen backend uses it: requests queued to the UI thread,
// which owns the window. Implemented over GTK by pointer_window_gtk.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvanta::shell {

// The ring's window is this many physical pixels wide and high, centred on the point it marks.
inline constexpr std::int32_t kRingSize = 64;

class PointerRing {
 public:
  virtual ~PointerRing() = default;

  // Queues: the window at (left, top) in root-window pixels, kRingSize square, shown on top of
  // everything, its pulse started again.
  virtual void show(std::int32_t left, std::int32_t top) = 0;
  // Queues hiding the window, when `still_wanted` (asked on the UI thread) says so.
  virtual void hide_if(std::function<bool()> still_wanted) = 0;
  // Hides the window if it may be showing, and waits until the UI thread has done it and the X
  // server has carried it out. Gives when the ring last left the screen (the clock's epoch when
  // it never showed); nothing when the UI thread did not do it within `limit`. A ring that has
  // not been asked to show since it was last hidden is left alone, with no wait.
  virtual std::optional<std::chrono::steady_clock::time_point> hide_and_wait(
      std::chrono::milliseconds limit) = 0;
};

}  // namespace orvanta::shell
