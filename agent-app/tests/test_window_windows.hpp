// Windows of the screen tests' own on a thread of their own: a borderless topmost window painted
// in known colours, which records the mouse and keyboard input it receives.
#pragma once

#include <windows.h>
#include <windowsx.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_text_windows.hpp"

namespace orvanta::shell::testing {

using namespace std::chrono_literals;

// What the window received, in arrival order: "down L 120,90", "up L 120,90", "down R ...",
// "wheel -120 at 300,200", "hwheel 120 at ...", "key ctrl+shift+83", and the text of its WM_CHARs.
struct Received {
  std::vector<std::string> events;
  std::wstring text;
  std::vector<POINT> drag_path;  // the positions of moves with the left button held
};

// The desktop the screen tests work on: one of their own, which Wine shows as a window of its
// own on the X server of the test's DISPLAY, whatever desktop other Wine programs of the same
// prefix show and where (each run's own, named after its process). Every thread that makes
// windows or input joins it first.
inline HDESK test_desktop() {
  static const HDESK desktop = [] {
    const std::wstring name = L"OrvantaScreenTest" + std::to_wstring(::GetCurrentProcessId());
    return ::CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  }();
  return desktop;
}

inline bool join_test_desktop() {
  return test_desktop() != nullptr && ::SetThreadDesktop(test_desktop()) != 0;
}

// For a test program's main thread, before any window or input of it: joins the desktop, or says
// on the error stream why it could not.
inline bool join_test_desktop_from_main() {
  if (join_test_desktop()) return true;
  std::fprintf(stderr, "the test's desktop could not be made or joined (error %lu)\n", ::GetLastError());
  return false;
}

class TestWindow {
 public:
  // A window at `area` (desktop pixels), its left half `left` and right half `right`.
  TestWindow(RECT area, COLORREF left, COLORREF right) : area_(area), left_(left), right_(right) {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
  }
  ~TestWindow() {
    if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  bool ok() const { return window_ != nullptr; }

  Received received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Waits up to `limit` until `check` holds of what the window received.
  template <typename Check>
  bool wait_for(Check check, std::chrono::milliseconds limit = 10s) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return check(received_); });
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<TestWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      if (const std::optional<LRESULT> handled = self->handle(window, message, w, l)) return *handled;
    }
    return ::DefWindowProcW(window, message, w, l);
  }

  void note(std::string event) {
    {
      std::lock_guard lock(mutex_);
      received_.events.push_back(std::move(event));
    }
    changed_.notify_all();
  }

  std::string at(LPARAM l, bool screen) const {
    POINT point{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    if (!screen) ::ClientToScreen(window_, &point);
    return std::to_string(point.x) + "," + std::to_string(point.y);
  }

  std::optional<LRESULT> handle(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(window, &paint);
        const LONG width = area_.right - area_.left;
        const LONG height = area_.bottom - area_.top;
        const RECT left_half{0, 0, width / 2, height};
        const RECT right_half{width / 2, 0, width, height};
        const HBRUSH left = ::CreateSolidBrush(left_);
        const HBRUSH right = ::CreateSolidBrush(right_);
        ::FillRect(dc, &left_half, left);
        ::FillRect(dc, &right_half, right);
        ::DeleteObject(left);
        ::DeleteObject(right);
        ::EndPaint(window, &paint);
        return 0;
      }
      case WM_LBUTTONDOWN: note("down L " + at(l, false)); return 0;
      case WM_LBUTTONUP: note("up L " + at(l, false)); return 0;
      case WM_LBUTTONDBLCLK: note("double L " + at(l, false)); return 0;
      case WM_RBUTTONDOWN: note("down R " + at(l, false)); return 0;
      case WM_RBUTTONUP: note("up R " + at(l, false)); return 0;
      case WM_MBUTTONDOWN: note("down M " + at(l, false)); return 0;
      case WM_MBUTTONUP: note("up M " + at(l, false)); return 0;
      case WM_MOUSEMOVE:
        if ((w & MK_LBUTTON) != 0) {
          POINT point{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
          ::ClientToScreen(window_, &point);
          std::lock_guard lock(mutex_);
          received_.drag_path.push_back(point);
        }
        return 0;
      // Where the pointer was when the message was sent (Wine gives a horizontal wheel's lParam
      // in the window's own coordinates).
      case WM_MOUSEWHEEL:
        note("wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(w)) + " at " +
             at(static_cast<LPARAM>(::GetMessagePos()), true));
        return 0;
      case WM_MOUSEHWHEEL:
        note("hwheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(w)) + " at " +
             at(static_cast<LPARAM>(::GetMessagePos()), true));
        return 0;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        std::string held;
        if (w != VK_CONTROL && (::GetKeyState(VK_CONTROL) & 0x8000) != 0) held += "ctrl+";
        if (w != VK_MENU && (::GetKeyState(VK_MENU) & 0x8000) != 0) held += "alt+";
        if (w != VK_SHIFT && (::GetKeyState(VK_SHIFT) & 0x8000) != 0) held += "shift+";
        note("key " + held + std::to_string(w));
        return 0;
      }
      case WM_CHAR: {
        {
          std::lock_guard lock(mutex_);
          received_.text.push_back(static_cast<wchar_t>(w));
        }
        changed_.notify_all();
        return 0;
      }
      case WM_DESTROY: ::PostQuitMessage(0); return 0;
      default: return std::nullopt;
    }
  }

  void run() {
    if (!join_test_desktop()) {
      {
        std::lock_guard lock(mutex_);
        started_ = true;
      }
      changed_.notify_all();
      return;
    }
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW kind{};
    kind.style = CS_DBLCLKS;
    kind.lpfnWndProc = procedure;
    kind.hInstance = instance;
    kind.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    kind.lpszClassName = L"OrvantaScreenTestWindow";
    ::RegisterClassW(&kind);  // a second window finds the class there already
    const HWND window = ::CreateWindowExW(WS_EX_TOPMOST, kind.lpszClassName, L"Screen test", WS_POPUP,
                                          area_.left, area_.top, area_.right - area_.left,
                                          area_.bottom - area_.top, nullptr, nullptr, instance, nullptr);
    if (window != nullptr) {
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      ::ShowWindow(window, SW_SHOW);
      ::SetForegroundWindow(window);
      ::SetFocus(window);
      ::UpdateWindow(window);
    }
    {
      std::lock_guard lock(mutex_);
      window_ = window;
      started_ = true;
    }
    changed_.notify_all();
    if (window == nullptr) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  const RECT area_;
  const COLORREF left_;
  const COLORREF right_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool started_ = false;
  HWND window_ = nullptr;
  Received received_;
  std::thread thread_;
};

}  // namespace orvanta::shell::testing
