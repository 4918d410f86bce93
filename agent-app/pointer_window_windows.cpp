// The pointer ring's window on Windows: a topmost layered tool window that lets the mouse through
// and is never activated, cut to the ring's outline by a window region (so it shows only the ring
// also where the page's transparent background cannot be composed over the desktop), holding the
// ring page in a transparent web view. Made on the UI thread, which alone touches it afterwards;
// positions are physical pixels, since the program is aware of each monitor's scale.

// Winsock before windows.h, which would otherwise bring in the old socket header that the
// application's agent (over Asio) cannot sit beside.
#include <winsock2.h>

#include <windows.h>

#include <dwmapi.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_windows.hpp"
#include "base/error_text_windows.hpp"
#include "base/log.hpp"
#include "desktop_screen.hpp"
#include "pointer_ring.hpp"
#include "pointer_ring_shape.hpp"
#include "pointer_window.hpp"
#include "queued_pointer_ring.hpp"
#include "webview_host_windows.hpp"

namespace orvanta::shell {

namespace {

constexpr wchar_t kWindowClass[] = L"OrvantaPointerWindow";
constexpr const char* kFlashScript = "window.flash && window.flash()";
// The window's own colour under the page, which shows through the region until the page draws.
constexpr COLORREF kRingRed = RGB(230, 30, 60);

LRESULT CALLBACK ring_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: {
      RECT area;
      ::GetClientRect(window, &area);
      const HBRUSH red = ::CreateSolidBrush(kRingRed);
      ::FillRect(reinterpret_cast<HDC>(w), &area, red);
      ::DeleteObject(red);
      return 1;
    }
    default: return ::DefWindowProcW(window, message, w, l);
  }
}

// The ring's outline as a region of the window's pixels.
HRGN ring_region() {
  const std::vector<PixelRun> runs = ring_outline_runs();
  std::vector<unsigned char> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
  RGNDATAHEADER header{};
  header.dwSize = sizeof(RGNDATAHEADER);
  header.iType = RDH_RECTANGLES;
  header.nCount = static_cast<DWORD>(runs.size());
  header.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
  header.rcBound = RECT{0, 0, kRingSize, kRingSize};
  std::memcpy(data.data(), &header, sizeof header);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const RECT pixels{runs[i].left, runs[i].y, runs[i].right, runs[i].y + 1};
    std::memcpy(data.data() + sizeof(RGNDATAHEADER) + i * sizeof(RECT), &pixels, sizeof pixels);
  }
  return ::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                           reinterpret_cast<const RGNDATA*>(data.data()));
}

Result<HWND> make_window() {
  const auto failed = [] { return fail("The pointer window could not be made: " + last_error_text()); };
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW kind{};
  kind.lpfnWndProc = ring_procedure;
  kind.hInstance = instance;
  kind.lpszClassName = kWindowClass;
  if (::RegisterClassW(&kind) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return failed();
  // A popup has no frame, and its class asks for no shadow; a tool window has no taskbar button.
  const HWND window = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED,
                                        kWindowClass, L"Orvanta pointer", WS_POPUP, 0, 0, kRingSize,
                                        kRingSize, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return failed();
  const auto give_up = [&] {
    Result<HWND> error = failed();
    ::DestroyWindow(window);
    return error;
  };
  // The mouse passes through a layered window that is also transparent, children and all.
  const LONG_PTR styles = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  if (styles == 0 || ::SetWindowLongPtrW(window, GWL_EXSTYLE, styles | WS_EX_TRANSPARENT) == 0)
    return give_up();
  // A layered window shows nothing until it is given its opacity: fully opaque, the region cuts it.
  if (::SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA) == 0) return give_up();
  const HRGN region = ring_region();
  if (region == nullptr) return give_up();
  if (::SetWindowRgn(window, region, FALSE) == 0) {
    Result<HWND> error = give_up();
    ::DeleteObject(region);  // the window owns it only once it was set
    return error;
  }
  return window;
}

// The window and its view, owned on the UI thread.
class WindowsPointerRing final : public QueuedPointerRing {
 public:
  WindowsPointerRing(HWND window, std::unique_ptr<WebViewHost> view)
      : window_(window), view_(std::move(view)) {}
  WindowsPointerRing(const WindowsPointerRing&) = delete;
  WindowsPointerRing& operator=(const WindowsPointerRing&) = delete;

  ~WindowsPointerRing() override {
    // The view goes before the window it lives in, both on the UI thread.
    const HWND window = window_;
    std::shared_ptr<WebViewHost> view = std::move(view_);
    run_on_ui([window, view]() mutable {
      view.reset();
      ::DestroyWindow(window);
    });
  }

 private:
  void show_window(std::int32_t left, std::int32_t top) override {
    const bool was_hidden = ::IsWindowVisible(window_) == 0;
    ::SetWindowPos(window_, HWND_TOPMOST, left, top, kRingSize, kRingSize, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (was_hidden) view_->set_visible(true);
    view_->run_script(kFlashScript);
  }

  bool hide_window() override {
    if (::IsWindowVisible(window_) == 0) return false;
    ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    view_->set_visible(false);
    // The compositor has carried the hiding out once its next frame is done. Without
    // composition this fails, and the screen no longer shows the window already.
    (void)::DwmFlush();
    return true;
  }

  const HWND window_;
  std::unique_ptr<WebViewHost> view_;
};

}  // namespace

Status<> create_pointer_window(DesktopScreen& screen, App& app) {
  ASSIGN_OR_RETURN(const HWND window, make_window());
  // A page that cannot be shown leaves the window with its region in the ring's own colour.
  Result<std::unique_ptr<WebViewHost>> view = WebViewHost::start(
      app, window, WebViewSpec{"pointer.html", false, true, {}},
      [](std::string error) { log::warn(log::kShell, "pointer_page_failed", {log::shown("error", error)}); });
  if (!view) {
    ::DestroyWindow(window);
    return fail(std::move(view).error());
  }
  screen.set_pointer_ring(std::make_shared<WindowsPointerRing>(window, std::move(*view)));
  return done;
}

}  // namespace orvanta::shell
