// The desktop's screen on Windows: GDI captures of the primary monitor into a DIB section kept
// between captures, the pointer's position from GetCursorInfo, and synthetic input through
// SendInput, pointer positions given as absolute coordinates over the virtual desktop.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/error_text_windows.hpp"
#include "desktop_screen.hpp"
#include "key_names.hpp"
#include "screen/screen_actions.hpp"

namespace orvanta::shell {

namespace {

// The virtual keys of the named keys, in the order of screen::kKeyNames.
constexpr WORD kNamedKeys[] = {VK_CONTROL, VK_MENU,   VK_SHIFT,  VK_LWIN,  VK_RETURN, VK_TAB,     VK_ESCAPE,
                               VK_BACK,    VK_DELETE, VK_INSERT, VK_SPACE, VK_UP,     VK_DOWN,    VK_LEFT,
                               VK_RIGHT,   VK_HOME,   VK_END,    VK_PRIOR, VK_NEXT,   VK_CAPITAL, VK_SNAPSHOT,
                               VK_F1,      VK_F2,     VK_F3,     VK_F4,    VK_F5,     VK_F6,      VK_F7,
                               VK_F8,      VK_F9,     VK_F10,    VK_F11,   VK_F12};
static_assert(std::size(kNamedKeys) == screen::kKeyNames.size());

// The keys of the enhanced keyboard's own block, which Windows tells apart by the extended flag.
bool extended_key(WORD key) {
  switch (key) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_LWIN:
    case VK_SNAPSHOT: return true;
    default: return false;
  }
}

INPUT key_input(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended_key(key) ? KEYEVENTF_EXTENDEDKEY : 0);
  return input;
}

INPUT unicode_input(wchar_t unit, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = static_cast<WORD>(unit);
  input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
  return input;
}

INPUT mouse_input(DWORD flags, DWORD data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  input.mi.mouseData = data;
  return input;
}

DWORD button_flag(screen::MouseButton button, bool up) {
  switch (button) {
    case screen::MouseButton::Right: return up ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_RIGHTDOWN;
    case screen::MouseButton::Middle: return up ? MOUSEEVENTF_MIDDLEUP : MOUSEEVENTF_MIDDLEDOWN;
    case screen::MouseButton::Left: break;
  }
  return up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
}

Status<> send(std::vector<INPUT>& inputs) {
  const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) return fail("Windows did not take the input: " + last_error_text());
  return done;
}

Status<> send(INPUT input) {
  std::vector<INPUT> one{input};
  return send(one);
}

class SendInputConnection : public ScreenInput {
 public:
  SendInputConnection() = default;
  SendInputConnection(const SendInputConnection&) = delete;
  SendInputConnection& operator=(const SendInputConnection&) = delete;
  ~SendInputConnection() override {
    for (auto key = keys_.rbegin(); key != keys_.rend(); ++key) (void)send(key_input(*key, true));
    for (const screen::MouseButton button : buttons_) (void)send(mouse_input(button_flag(button, true)));
  }

  // Absolute coordinates run from 0 to 65535 over the virtual desktop; Windows takes a pixel's
  // column as the coordinate times the desktop's width over 65536, rounded down, so the smallest
  // coordinate that lands in the pixel is sent.
  Status<> move_to(std::int32_t x, std::int32_t y) override {
    const auto normalised = [](std::int32_t at, int metric_origin, int metric_size) {
      const std::int64_t origin = ::GetSystemMetrics(metric_origin);
      const std::int64_t size = std::max(::GetSystemMetrics(metric_size), 1);
      const std::int64_t offset = std::clamp<std::int64_t>(std::int64_t{at} - origin, 0, size - 1);
      return static_cast<LONG>(std::min<std::int64_t>((offset * 65536 + size - 1) / size, 65535));
    };
    INPUT input = mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK);
    input.mi.dx = normalised(x, SM_XVIRTUALSCREEN, SM_CXVIRTUALSCREEN);
    input.mi.dy = normalised(y, SM_YVIRTUALSCREEN, SM_CYVIRTUALSCREEN);
    return send(input);
  }

  Status<> press_button(screen::MouseButton button) override {
    TRY(send(mouse_input(button_flag(button, false))));
    buttons_.push_back(button);
    return done;
  }

  Status<> release_button(screen::MouseButton button) override {
    TRY(send(mouse_input(button_flag(button, true))));
    if (const auto held = std::find(buttons_.begin(), buttons_.end(), button); held != buttons_.end())
      buttons_.erase(held);
    return done;
  }

  // One wheel event a notch. The vertical wheel turned away from the person (a positive delta)
  // scrolls up, the horizontal one tilted right (positive) scrolls right.
  Status<> scroll(bool horizontal, std::int32_t notches) override {
    const int delta = (horizontal == (notches > 0)) ? WHEEL_DELTA : -WHEEL_DELTA;
    const INPUT notch =
        mouse_input(horizontal ? MOUSEEVENTF_HWHEEL : MOUSEEVENTF_WHEEL, static_cast<DWORD>(delta));
    const std::int64_t count = std::abs(static_cast<std::int64_t>(notches));
    for (std::int64_t i = 0; i < count; ++i) TRY(send(notch));
    return done;
  }

  Result<std::uint32_t> press_key(std::string_view name) override {
    ASSIGN_OR_RETURN(const WORD key, key_for_name(name));
    TRY(send(key_input(key, false)));
    keys_.push_back(key);
    return std::uint32_t{key};
  }

  Status<> release_key(std::uint32_t key) override {
    const WORD virtual_key = static_cast<WORD>(key);
    TRY(send(key_input(virtual_key, true)));
    if (const auto held = std::find(keys_.begin(), keys_.end(), virtual_key); held != keys_.end())
      keys_.erase(held);
    return done;
  }

  // A control character as its key; any other character as itself, in UTF-16 units (a
  // character beyond the Basic Multilingual Plane as its surrogate pair), whatever the keyboard.
  Result<std::optional<Clock::time_point>> type_character(char32_t c, std::u32string_view) override {
    std::vector<INPUT> inputs;
    if (const std::optional<std::string_view> named = key_name_of_control_character(c)) {
      ASSIGN_OR_RETURN(const WORD key, key_for_name(*named));
      inputs = {key_input(key, false), key_input(key, true)};
    } else if (c > 0xFFFF) {
      const auto high = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      const auto low = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      inputs = {unicode_input(high, false), unicode_input(high, true), unicode_input(low, false),
                unicode_input(low, true)};
    } else {
      inputs = {unicode_input(static_cast<wchar_t>(c), false), unicode_input(static_cast<wchar_t>(c), true)};
    }
    TRY(send(inputs));
    return std::optional<Clock::time_point>{};
  }

 private:
  // A named key, a letter or digit as its own key, any other character as the key the
  // keyboard's layout gives it.
  static Result<WORD> key_for_name(std::string_view name) {
    if (const std::optional<std::size_t> named = named_key_index(name)) return kNamedKeys[*named];
    const std::optional<char> c = key_name_character(name);
    if (!c) return fail("there is no key '" + std::string(name) + "'");
    if (*c >= 'a' && *c <= 'z') return static_cast<WORD>(*c - 'a' + 'A');
    if ((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) return static_cast<WORD>(*c);
    const SHORT scanned = ::VkKeyScanW(static_cast<wchar_t>(*c));
    if (scanned == -1) return fail("the keyboard has no key for '" + std::string(name) + "'");
    return static_cast<WORD>(scanned & 0xFF);
  }

  std::vector<WORD> keys_;                    // pressed and not yet released, in order
  std::vector<screen::MouseButton> buttons_;  // likewise
};

// The memory device context and the DIB section of the last capture's size.
class CaptureSurface {
 public:
  CaptureSurface() = default;
  CaptureSurface(const CaptureSurface&) = delete;
  CaptureSurface& operator=(const CaptureSurface&) = delete;
  ~CaptureSurface() { reset(); }

  // A top-down 32-bit surface of width x height, the one kept when it is that size already.
  Status<> fit(HDC screen, std::uint32_t width, std::uint32_t height) {
    if (bitmap_ != nullptr && width == width_ && height == height_) return done;
    reset();
    memory_ = ::CreateCompatibleDC(screen);
    if (memory_ == nullptr) return fail("no device context could be made: " + last_error_text());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ = ::CreateDIBSection(memory_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (bitmap_ == nullptr) {
      reset();
      return fail("no bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels could be made");
    }
    previous_ = ::SelectObject(memory_, bitmap_);
    width_ = width;
    height_ = height;
    return done;
  }

  HDC memory() const { return memory_; }
  const void* bits() const { return bits_; }

 private:
  void reset() {
    if (memory_ != nullptr && previous_ != nullptr) ::SelectObject(memory_, previous_);
    if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
    if (memory_ != nullptr) ::DeleteDC(memory_);
    memory_ = nullptr;
    bitmap_ = nullptr;
    previous_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
  }

  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// The screen's device context, given back when its owner goes away.
class ScreenDc {
 public:
  ScreenDc() : dc_(::GetDC(nullptr)) {}
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() {
    if (dc_ != nullptr) ::ReleaseDC(nullptr, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

class GdiScreen : public ScreenDevice {
 public:
  Result<DisplayArea> primary_area() override {
    const HMONITOR monitor = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || ::GetMonitorInfoW(monitor, &info) == 0)
      return fail("Windows names no primary monitor");
    const RECT& area = info.rcMonitor;
    return DisplayArea{area.left, area.top,
                       static_cast<std::uint32_t>(std::max<LONG>(area.right - area.left, 0)),
                       static_cast<std::uint32_t>(std::max<LONG>(area.bottom - area.top, 0))};
  }

  Status<> grab_into(const DisplayArea& area, images::Picture& picture) override {
    const ScreenDc screen;
    if (screen.get() == nullptr) return fail("the screen's device context could not be had");
    TRY(surface_.fit(screen.get(), area.width, area.height));
    // CAPTUREBLT takes the layered windows too, as the person sees them.
    if (::BitBlt(surface_.memory(), 0, 0, static_cast<int>(area.width), static_cast<int>(area.height),
                 screen.get(), area.x, area.y, SRCCOPY | CAPTUREBLT) == 0) {
      return fail("the screen's pixels could not be copied: " + last_error_text());
    }
    ::GdiFlush();
    picture.width = area.width;
    picture.height = area.height;
    picture.channels = 4;
    picture.bgr = true;  // a DIB's pixels are blue, green, red and a byte unused
    picture.pixels.resize(std::size_t{area.width} * area.height * 4);
    if (!picture.pixels.empty()) std::memcpy(picture.pixels.data(), surface_.bits(), picture.pixels.size());
    return done;
  }

  std::optional<screen::Point> pointer() override {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    if (::GetCursorInfo(&info) == 0) return std::nullopt;
    return screen::Point{info.ptScreenPos.x, info.ptScreenPos.y};
  }

  Result<std::unique_ptr<ScreenInput>> open_input() override {
    return std::unique_ptr<ScreenInput>(std::make_unique<SendInputConnection>());
  }

 private:
  CaptureSurface surface_;
};

}  // namespace

DesktopScreen::DesktopScreen(std::string) : DesktopScreen(std::make_unique<GdiScreen>()) {}

}  // namespace orvanta::shell
