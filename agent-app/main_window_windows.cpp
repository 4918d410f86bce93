// The main window on Windows: a top-level window titled "Orvanta Agent" holding the web view of
// the app's page. It is made once at start and never destroyed: closing it only hides it (or
// minimizes it while no tray icon is there to bring it back). Its sizes are those of a 96-DPI
// display scaled to the display it is on, since the program is aware of each display's DPI.
#include "base/async.hpp"
// After the runtime's headers, which bring Winsock 2 before windows.h would bring the older one:
#include <windows.h>

#include <dwmapi.h>

#include <cwchar>
#include <string>

#include "app_windows.hpp"
#include "base/error_text_windows.hpp"
#include "main_window.hpp"
#include "start_failure_windows.hpp"
#include "tray.hpp"
#include "webview_host_windows.hpp"

namespace orvanta::shell {

namespace {

constexpr wchar_t kWindowClass[] = L"OrvantaAgentWindow";
constexpr wchar_t kTitle[] = L"Orvanta Agent";
constexpr wchar_t kIconName[] = L"ORVANTA_ICON";  // the program's resources
constexpr int kWidth = 920;
constexpr int kHeight = 700;
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 480;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = 0;
// DWMWA_USE_IMMERSIVE_DARK_MODE: the title bar's dark variant (Windows 10 20H1 and later).
constexpr DWORD kDarkTitleBar = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// What the window keeps beside the App: the colour preference the page chose last.
struct WindowState {
  App& app;
  Theme theme = Theme::System;
};

WindowState* state_of(HWND window) {
  return reinterpret_cast<WindowState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The window's outer size for a client area of `width` x `height` at 96 DPI, on a display of `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT area{0, 0, ::MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            ::MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  ::AdjustWindowRectExForDpi(&area, kStyle, FALSE, kExtendedStyle, dpi);
  return SIZE{area.right - area.left, area.bottom - area.top};
}

RECT primary_work_area() {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

// Sized for the DPI of the display it was made on (the primary one) and centred in its work area.
void place_centred(HWND window) {
  const SIZE size = outer_size(kWidth, kHeight, ::GetDpiForWindow(window));
  const RECT work = primary_work_area();
  const int left = work.left + (work.right - work.left - size.cx) / 2;
  const int top = work.top + (work.bottom - work.top - size.cy) / 2;
  ::SetWindowPos(window, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The apps' mode of the account's Windows settings: dark when AppsUseLightTheme is 0.
bool apps_use_dark_mode() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  return ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                        &light, &size) == ERROR_SUCCESS &&
         light == 0;
}

// A title bar that DWM cannot change (an older Windows) stays as it is.
void show_theme(HWND window, Theme theme) {
  const BOOL dark = theme == Theme::Dark || (theme == Theme::System && apps_use_dark_mode());
  ::DwmSetWindowAttribute(window, kDarkTitleBar, &dark, sizeof(dark));
}

// The view is shown while the window is shown and not minimized.
void follow_window(const App& app, HWND window) {
  if (app.view == nullptr) return;
  const bool shown = ::IsWindowVisible(window) != FALSE && ::IsIconic(window) == FALSE;
  if (shown) app.view->fit();
  app.view->set_visible(shown);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  WindowState* state = state_of(window);
  if (state == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_CLOSE:
      // The page and its state stay; without a tray icon a hidden window could be reached by
      // nothing but a second start, so it is minimized instead.
      ::ShowWindow(window, tray_icon_is_shown(state->app) ? SW_HIDE : SW_MINIMIZE);
      return 0;
    case WM_SIZE: follow_window(state->app, window); return 0;
    case WM_SHOWWINDOW:
      if (state->app.view != nullptr)
        state->app.view->set_visible(wparam != FALSE && ::IsIconic(window) == FALSE);
      break;
    case WM_GETMINMAXINFO: {
      const SIZE least = outer_size(kMinWidth, kMinHeight, ::GetDpiForWindow(window));
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (lparam != 0 && std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0 &&
          state->theme == Theme::System) {
        show_theme(window, Theme::System);
      }
      break;
    default: break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

Status<> register_window_class(HINSTANCE instance) {
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof(kind);
  kind.style = CS_HREDRAW | CS_VREDRAW;
  kind.lpfnWndProc = window_procedure;
  kind.hInstance = instance;
  kind.hIcon = static_cast<HICON>(::LoadImageW(instance, kIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  kind.hIconSm = static_cast<HICON>(::LoadImageW(
      instance, kIconName, IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
  kind.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  kind.lpszClassName = kWindowClass;
  if (::RegisterClassExW(&kind) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("The main window could not be made: " + last_error_text());
  }
  return done;
}

}  // namespace

Status<> create_main_window(App& app, bool visible) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  TRY(register_window_class(instance));
  // Made on the primary display, whose DPI then sizes it.
  const RECT work = primary_work_area();
  auto* state = new WindowState{app};  // lives with the window, until the process ends
  HWND window = ::CreateWindowExW(kExtendedStyle, kWindowClass, kTitle, kStyle, work.left, work.top, kWidth,
                                  kHeight, nullptr, nullptr, instance, state);
  if (window == nullptr) {
    const DWORD error = ::GetLastError();
    delete state;
    return fail("The main window could not be made: " + windows_error_text(error));
  }
  place_centred(window);
  show_theme(window, Theme::System);
  app.main_window = window;

  WebViewSpec page;
  page.page = "index.html";
  page.bridge = true;
  page.transparent = false;
  page.set_theme = [&app](Theme theme) { return set_window_theme(app, theme); };
  // A view that cannot be made after all leaves the window empty: the program ends as a failed
  // start does.
  ASSIGN_OR_RETURN(app.view, WebViewHost::start(app, window, std::move(page),
                                                [](std::string error) { end_with_start_failure(error); }));
  if (visible) show_main_window(app);
  return done;
}

void show_main_window(App& app) {
  HWND window = app.main_window;
  if (window == nullptr) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::ShowWindow(window, SW_SHOW);
  ::SetForegroundWindow(window);
}

void bring_window_forward(App& app) {
  show_main_window(app);
  HWND window = app.main_window;
  if (window == nullptr || ::GetForegroundWindow() == window) return;
  // The taskbar button flashes until the window comes to the foreground.
  FLASHWINFO flash{};
  flash.cbSize = sizeof(flash);
  flash.hwnd = window;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  ::FlashWindowEx(&flash);
}

Status<> set_window_theme(App& app, Theme theme) {
  if (app.main_window == nullptr) return fail("The window has no settings to change.");
  state_of(app.main_window)->theme = theme;
  show_theme(app.main_window, theme);
  return done;
}

}  // namespace orvanta::shell
