// The desktop's screen over the X server: the connection for captures made again once it broke,
// input through XTEST on a connection of each action's own, and the spare keys lent to typed
// characters given back once quiet.
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "desktop_screen.hpp"
#include "key_lending.hpp"
#include "key_symbols.hpp"
#include "screen_x11.hpp"

namespace orvanta::shell {

namespace {

constexpr std::uint8_t kWheelUp = 4;
constexpr std::uint8_t kWheelDown = 5;
constexpr std::uint8_t kWheelLeft = 6;
constexpr std::uint8_t kWheelRight = 7;

std::uint8_t x_button(screen::MouseButton button) {
  switch (button) {
    case screen::MouseButton::Right: return 3;
    case screen::MouseButton::Middle: return 2;
    case screen::MouseButton::Left: break;
  }
  return 1;
}

class X11Input : public ScreenInput {
 public:
  explicit X11Input(std::unique_ptr<XInput> input) : input_(std::move(input)) {}

  Status<> move_to(std::int32_t x, std::int32_t y) override { return input_->move_to(x, y); }
  Status<> press_button(screen::MouseButton button) override {
    return input_->press_button(x_button(button));
  }
  Status<> release_button(screen::MouseButton button) override {
    return input_->release_button(x_button(button));
  }
  // A notch is a click of one of the wheel's buttons.
  Status<> scroll(bool horizontal, std::int32_t notches) override {
    const std::uint8_t button =
        horizontal ? (notches > 0 ? kWheelRight : kWheelLeft) : (notches > 0 ? kWheelDown : kWheelUp);
    for (std::int64_t i = 0; i < std::abs(static_cast<std::int64_t>(notches)); ++i) {
      TRY(input_->press_button(button));
      TRY(input_->release_button(button));
    }
    return done;
  }
  Result<std::uint32_t> press_key(std::string_view name) override {
    const std::uint32_t symbol = key_for_name(name);
    if (symbol == 0) return fail("there is no key '" + std::string(name) + "'");
    ASSIGN_OR_RETURN(const std::uint8_t code, input_->press_key(symbol));
    return std::uint32_t{code};
  }
  Status<> release_key(std::uint32_t key) override {
    return input_->release_key(static_cast<std::uint8_t>(key));
  }
  Result<std::optional<Clock::time_point>> type_character(char32_t c, std::u32string_view upcoming) override {
    return input_->type_character(c, upcoming);
  }

 private:
  std::unique_ptr<XInput> input_;
};

// The body of the thread an action that left keys lent starts: once they have been quiet long
// enough, gives them back to the X server of display `name`, unless the screen has gone.
void give_back_keys_later(std::weak_ptr<KeyLending> lending, std::string name) {
  // A little past the quiet time, so that the last keys of the action count as quiet.
  std::this_thread::sleep_for(KeyLending::kQuiet + KeyLending::kQuiet / 10);
  // Once the screen has gone, its keys are no longer known to be its own.
  if (const std::shared_ptr<KeyLending> alive = lending.lock()) XInput::give_back_quiet_keys(name, *alive);
}

class X11Screen : public ScreenDevice {
 public:
  explicit X11Screen(std::string name) : name_(std::move(name)) {}

  Result<DisplayArea> primary_area() override {
    ASSIGN_OR_RETURN(XDisplay* const display, connected());
    return display->primary_area();
  }
  Status<> grab_into(const DisplayArea& area, images::Picture& picture) override {
    ASSIGN_OR_RETURN(XDisplay* const display, connected());
    return display->grab_into(area, picture);
  }
  std::optional<screen::Point> pointer() override {
    Result<XDisplay*> display = connected();
    if (!display) return std::nullopt;
    return (*display)->pointer();
  }

  Result<std::unique_ptr<ScreenInput>> open_input() override {
    ASSIGN_OR_RETURN(std::unique_ptr<XInput> input, XInput::open(name_, lending_));
    return std::unique_ptr<ScreenInput>(std::make_unique<X11Input>(std::move(input)));
  }
  void input_done() override {
    if (!lending_->any_lent()) return;
    try {
      std::thread(give_back_keys_later, std::weak_ptr<KeyLending>(lending_), name_).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the keys stay lent until a later action gives them back.
    }
  }

 private:
  // The connection for captures and sizes, made again once it broke.
  Result<XDisplay*> connected() {
    if (!display_ || display_->broken()) {
      display_.reset();
      ASSIGN_OR_RETURN(display_, XDisplay::connect(name_));
    }
    return display_.get();
  }

  const std::string name_;
  std::unique_ptr<XDisplay> display_;  // with the shared memory segment grabs land in
  // The spare keys lent to characters the keyboard lacks, kept across actions and their
  // connections until quiet.
  const std::shared_ptr<KeyLending> lending_ = std::make_shared<KeyLending>();
};

}  // namespace

DesktopScreen::DesktopScreen(std::string display)
    : DesktopScreen(std::make_unique<X11Screen>(std::move(display))) {}

}  // namespace orvanta::shell
