#include "desktop_screen.hpp"

#include <algorithm>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "base/text.hpp"

namespace orvanta::shell {

using screen::Click;
using screen::Drag;
using screen::Key;
using screen::MouseButton;
using screen::Move;
using screen::Point;
using screen::ScreenAction;
using screen::ScreenCapture;
using screen::ScreenSize;
using screen::Scroll;
using screen::StopCheck;
using screen::Type;

namespace {

constexpr int kDragSteps = 10;
// How often the stop check is asked while typing waits for a spare key.
constexpr std::chrono::milliseconds kStopSlice{20};

std::string not_found(const std::string& why) { return "The screen could not be found: " + why; }
std::string not_worked(const std::string& why) { return "The mouse or keyboard could not be worked: " + why; }

// Runs the input steps of one action over `input`, the primary display's origin added to every
// point; a failed step ends it with its reason.
class ActionSteps {
 public:
  ActionSteps(DesktopScreen& screen, ScreenInput& input, Point origin, const StopCheck& stop)
      : screen_(screen), input_(input), origin_(origin), stop_(stop) {}

  Status<std::string> operator()(const Move& move) {
    screen_.show_pointer_at(move.x, move.y);
    return move_to(move.x, move.y);
  }

  Status<std::string> operator()(const Click& click) {
    screen_.show_pointer_at(click.x, click.y);
    TRY(move_to(click.x, click.y));
    for (std::uint8_t i = 0; i < click.count; ++i) {
      TRY(input_.press_button(click.button));
      TRY(input_.release_button(click.button));
    }
    return done;
  }

  Status<std::string> operator()(const Drag& drag) {
    screen_.show_pointer_at(drag.x, drag.y);
    TRY(move_to(drag.x, drag.y));
    TRY(input_.press_button(MouseButton::Left));
    for (std::int32_t i = 1; i <= kDragSteps; ++i) {
      std::this_thread::sleep_for(DesktopScreen::kDragStep);
      // Each step's share as a 32-bit division, truncated toward zero.
      TRY(move_to(drag.x + i * (drag.to_x - drag.x) / kDragSteps,
                  drag.y + i * (drag.to_y - drag.y) / kDragSteps));
    }
    screen_.show_pointer_at(drag.to_x, drag.to_y);
    std::this_thread::sleep_for(DesktopScreen::kDragStep);
    return input_.release_button(MouseButton::Left);
  }

  Status<std::string> operator()(const Scroll& scroll) {
    screen_.show_pointer_at(scroll.x, scroll.y);
    TRY(move_to(scroll.x, scroll.y));
    if (scroll.vertical != 0) TRY(input_.scroll(false, scroll.vertical));
    if (scroll.horizontal != 0) TRY(input_.scroll(true, scroll.horizontal));
    return done;
  }

  Status<std::string> operator()(const Type& type) {
    std::u32string characters;
    for (std::size_t at = 0; at < type.text.size();) {
      const char32_t c = text::next_char(type.text, at);
      // A Windows line end is one line break.
      if (c == U'\r' && at < type.text.size() && type.text[at] == '\n') continue;
      characters.push_back(c);
    }
    const std::u32string_view all(characters);
    for (std::size_t i = 0; i < all.size(); ++i) {
      for (;;) {
        if (std::optional<std::string> reason = stop_()) {
          stopped_ = true;
          return fail(std::move(*reason));
        }
        ASSIGN_OR_RETURN(const std::optional<ScreenInput::Clock::time_point> again,
                         input_.type_character(all[i], all.substr(i + 1)));
        if (!again) break;
        // Every spare key was pressed too recently to be lent again: wait, asking the stop check.
        std::this_thread::sleep_until(std::min(*again, ScreenInput::Clock::now() + kStopSlice));
      }
    }
    return done;
  }

  Status<std::string> operator()(const Key& key) {
    std::vector<std::uint32_t> pressed;
    for (const std::string& name : key.names) {
      ASSIGN_OR_RETURN(const std::uint32_t code, input_.press_key(name));
      pressed.push_back(code);
    }
    for (auto code = pressed.rbegin(); code != pressed.rend(); ++code) TRY(input_.release_key(*code));
    return done;
  }

  // True when typing stopped for the stop check's sentence, not for a failed step.
  bool stopped() const { return stopped_; }

 private:
  Status<std::string> move_to(std::int64_t x, std::int64_t y) {
    const auto clamp32 = [](std::int64_t v) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return input_.move_to(clamp32(origin_.x + x), clamp32(origin_.y + y));
  }

  DesktopScreen& screen_;
  ScreenInput& input_;
  Point origin_;
  const StopCheck& stop_;
  bool stopped_ = false;
};

}  // namespace

// Holds the ring's flashes back from the hiding of the ring until the capture is done, then
// shows the last one held, if no other capture is still being taken.
class DesktopScreen::FlashHold {
 public:
  explicit FlashHold(DesktopScreen& screen) : screen_(screen) {
    std::lock_guard lock(screen_.mutex_);
    ++screen_.captures_;
  }
  FlashHold(const FlashHold&) = delete;
  FlashHold& operator=(const FlashHold&) = delete;
  ~FlashHold() {
    std::optional<HeldFlash> held;
    {
      std::lock_guard lock(screen_.mutex_);
      if (--screen_.captures_ == 0) held = std::exchange(screen_.held_flash_, std::nullopt);
    }
    if (held) screen_.flash_ring(held->x, held->y, held->origin);
  }

 private:
  DesktopScreen& screen_;
};

DesktopScreen::DesktopScreen(std::unique_ptr<ScreenDevice> device) : device_(std::move(device)) {}

Result<DisplayArea> DesktopScreen::primary_monitor() {
  std::lock_guard lock(device_mutex_);
  Result<DisplayArea> area = device_->primary_area();
  if (!area) return fail(not_found(area.error()));
  return area;
}

Result<Point> DesktopScreen::primary_monitor_origin() {
  ASSIGN_OR_RETURN(const DisplayArea area, primary_monitor());
  return Point{area.x, area.y};
}

Result<ScreenSize> DesktopScreen::screen_size() {
  ASSIGN_OR_RETURN(const DisplayArea area, primary_monitor());
  return ScreenSize{area.width, area.height};
}

Result<ScreenCapture> DesktopScreen::capture_screen() {
  // The ring is never in a picture: the UI thread confirms it is hidden, and what lay beneath a
  // ring that has just left the screen gets its moment to be drawn again; a flash asked for
  // meanwhile waits until the picture is taken.
  const FlashHold hold(*this);
  if (const std::shared_ptr<PointerRing> ring = pointer_ring()) {
    const std::optional<std::chrono::steady_clock::time_point> left = ring->hide_and_wait(kRingHideLimit);
    if (!left) return fail("The screen could not be captured: the pointer ring could not be hidden in time.");
    std::this_thread::sleep_until(*left + kCaptureSettle);
  }

  std::lock_guard lock(device_mutex_);
  Result<DisplayArea> area = device_->primary_area();
  if (!area) return fail(not_found(area.error()));
  ScreenCapture capture;
  capture.buffers = screen::LentBuffers(shelf_, shelf_->take());
  capture.picture.pixels = std::move(capture.buffers.get()->pixels);
  if (Status<> grabbed = device_->grab_into(*area, capture.picture); !grabbed)
    return fail("The screen could not be captured: " + grabbed.error());
  if (const std::optional<Point> pointer = device_->pointer()) {
    capture.cursor = Point{pointer->x - area->x, pointer->y - area->y};
  }
  return capture;
}

Status<> DesktopScreen::perform_input(const ScreenAction& action, const StopCheck& stop) {
  ASSIGN_OR_RETURN(const Point origin, primary_monitor_origin());
  Result<std::unique_ptr<ScreenInput>> input = device_->open_input();
  if (!input) return fail("The mouse and keyboard could not be used: " + input.error());
  ActionSteps steps(*this, **input, origin, stop);
  Status<std::string> acted = std::visit(steps, action);
  input->reset();
  device_->input_done();
  if (!acted) return fail(steps.stopped() ? std::move(acted).error() : not_worked(acted.error()));
  return done;
}

void DesktopScreen::show_pointer_at(std::int32_t x, std::int32_t y) {
  if (!pointer_ring()) return;
  const Result<Point> origin = primary_monitor_origin();
  flash_ring(x, y, origin ? *origin : Point{0, 0});
}

void DesktopScreen::flash_ring(std::int32_t x, std::int32_t y, Point origin) {
  const std::shared_ptr<PointerRing> ring = pointer_ring();
  if (!ring) return;
  // The count goes up before the window is asked to show, so a timer of an earlier flash that
  // looks at it afterwards never hides this flash's ring.
  std::uint64_t flash = 0;
  {
    std::lock_guard lock(mutex_);
    if (captures_ > 0) {
      held_flash_ = HeldFlash{x, y, origin};
      return;
    }
    flash = ++flash_count_;
  }
  const auto half = kRingSize / 2;
  ring->show(static_cast<std::int32_t>(std::int64_t{x} + origin.x - half),
             static_cast<std::int32_t>(std::int64_t{y} + origin.y - half));
  std::shared_ptr<DesktopScreen> self = weak_from_this().lock();
  if (!self) return;
  try {
    std::thread(hide_pointer_later, std::move(self), flash).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the ring stays until the next capture or flash hides it.
  }
}

void DesktopScreen::hide_pointer() {
  if (const std::shared_ptr<PointerRing> ring = pointer_ring()) ring->hide_if([] { return true; });
}

void DesktopScreen::set_pointer_ring(std::shared_ptr<PointerRing> ring) {
  std::lock_guard lock(mutex_);
  if (!ring_) ring_ = std::move(ring);
}

std::shared_ptr<PointerRing> DesktopScreen::pointer_ring() const {
  std::lock_guard lock(mutex_);
  return ring_;
}

std::uint64_t DesktopScreen::flash_count() const {
  std::lock_guard lock(mutex_);
  return flash_count_;
}

void hide_pointer_later(std::shared_ptr<DesktopScreen> screen, std::uint64_t flash) {
  std::this_thread::sleep_for(DesktopScreen::kRingShownFor);
  if (screen->flash_count() != flash) return;  // a later flash's own timer hides the ring
  const std::shared_ptr<PointerRing> ring = screen->pointer_ring();
  if (!ring) return;
  // Asked again on the UI thread, where the show of any flash since then is queued before this.
  ring->hide_if([screen, flash] { return screen->flash_count() == flash; });
}

}  // namespace orvanta::shell
