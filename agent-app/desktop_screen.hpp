// The desktop's screen for the Agent's screen tools, over the system's screen (the X server, or
// GDI and SendInput on Windows): captures of the primary display, its size, and synthetic mouse
// and keyboard input, with the red pointer ring flashed wherever the mouse acts. Start-up makes it before the application exists; the ring's window is
// handed to it once set-up has made it (until then actions work without a ring). Shared by
// reference counting; callable from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pointer_ring.hpp"
#include "screen/screen_backend.hpp"
#include "screen_device.hpp"

namespace orvanta::shell {

class DesktopScreen : public screen::ScreenBackend, public std::enable_shared_from_this<DesktopScreen> {
 public:
  // How long the ring stays after its last flash, and the wait after hiding it before a capture.
  static constexpr std::chrono::milliseconds kRingShownFor{1200};
  static constexpr std::chrono::milliseconds kCaptureSettle{60};
  static constexpr std::chrono::milliseconds kRingHideLimit{2000};
  static constexpr std::chrono::milliseconds kDragStep{40};

  // The system's screen: over X, `display` names the X display (":1"), and empty takes $DISPLAY
  // when a connection is made; Windows has the one desktop of the session and takes no name.
  explicit DesktopScreen(std::string display = {});
  explicit DesktopScreen(std::unique_ptr<ScreenDevice> device);
  DesktopScreen(const DesktopScreen&) = delete;
  DesktopScreen& operator=(const DesktopScreen&) = delete;

  // Hides the ring (and waits until it is gone) and, when it has just left the screen, waits
  // until kCaptureSettle after that; then captures the primary display with the pointer's
  // position relative to it, into the buffers the screen keeps between captures.
  Result<screen::ScreenCapture> capture_screen() override;
  Result<screen::ScreenSize> screen_size() override;
  // Coordinates relative to the primary display; the ring flashes where the mouse acts.
  Status<> perform_input(const screen::ScreenAction& action, const screen::StopCheck& stop) override;

  // The primary display's area on the desktop, or "The screen could not be found: ...".
  Result<DisplayArea> primary_monitor();
  Result<screen::Point> primary_monitor_origin();

  // Flashes the ring centred on (x, y) relative to the primary display; hidden kRingShownFor
  // after the last flash. Does nothing before the ring's window exists.
  void show_pointer_at(std::int32_t x, std::int32_t y);
  void hide_pointer();

  // Set once by the ring's window when set-up makes it; later calls change nothing.
  void set_pointer_ring(std::shared_ptr<PointerRing> ring);
  std::shared_ptr<PointerRing> pointer_ring() const;

  std::uint64_t flash_count() const;

 private:
  class FlashHold;
  struct HeldFlash {
    std::int32_t x;
    std::int32_t y;
    screen::Point origin;
  };

  void flash_ring(std::int32_t x, std::int32_t y, screen::Point origin);
  mutable std::mutex mutex_;  // guards the four members below; held only to read or change them
  std::shared_ptr<PointerRing> ring_;
  std::uint64_t flash_count_ = 0;
  // While captures are being taken, a flash waits for them: the last one asked for is shown
  // once the last capture is done, so the ring cannot come back between its hiding and the grab.
  int captures_ = 0;
  std::optional<HeldFlash> held_flash_;

  std::mutex device_mutex_;  // one caller at a time for the device's area, pixels and pointer
  const std::unique_ptr<ScreenDevice> device_;
  // The one set of capture and screenshot buffers, lent to a capture at a time.
  const std::shared_ptr<screen::BufferShelf> shelf_ = std::make_shared<screen::BufferShelf>();
};

using DesktopScreenPtr = std::shared_ptr<DesktopScreen>;

// The body of the thread each flash starts: after kRingShownFor, hides the ring unless a later
// flash came. It holds the screen (and so the ring) itself, so the program may end meanwhile.
void hide_pointer_later(std::shared_ptr<DesktopScreen> screen, std::uint64_t flash);

}  // namespace orvanta::shell
