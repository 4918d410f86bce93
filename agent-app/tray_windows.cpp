// The tray on Windows. The icon's window is a hidden top-level window (never shown), not a
// message-only one: only top-level windows hear the TaskbarCreated broadcast that a restarted
// Explorer sends, upon which the icon is added again.
#include <windows.h>

#include <shellapi.h>

#include <utility>

#include "base/wide_text_windows.hpp"
#include "tray_icon_windows.hpp"
#include "tray_windows.hpp"

namespace orvanta::shell {

namespace {

constexpr wchar_t kWindowClass[] = L"OrvantaAgentTray";
constexpr UINT kIconId = 1;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMilliseconds = 1000;

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

void copy_tip(NOTIFYICONDATAW& data, const std::wstring& tip) {
  tip.copy(data.szTip, tip.size());
  data.szTip[tip.size()] = L'\0';
  data.uFlags |= NIF_TIP | NIF_SHOWTIP;
}

}  // namespace

std::wstring tray_tip_text(const std::string& tooltip) {
  std::wstring tip = wide_from_utf8(tooltip);
  constexpr std::size_t kLimit = sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t) - 1;
  if (tip.size() <= kLimit) return tip;
  std::size_t end = kLimit;
  // A surrogate pair is one character: never keep its first half alone.
  if (tip[end - 1] >= 0xD800 && tip[end - 1] <= 0xDBFF) --end;
  tip.resize(end);
  return tip;
}

HMENU NotifyTray::build_menu(bool paused) {
  HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  const std::wstring pause_text = wide_from_utf8(pause_item_text(paused));
  if (::AppendMenuW(menu, MF_STRING, kTrayOpen, L"Open Orvanta Agent") == 0 ||
      ::AppendMenuW(menu, MF_STRING, kTrayPause, pause_text.c_str()) == 0 ||
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) == 0 ||
      ::AppendMenuW(menu, MF_STRING, kTrayQuit, L"Quit Orvanta Agent") == 0) {
    ::DestroyMenu(menu);
    return nullptr;
  }
  return menu;
}

Result<std::unique_ptr<NotifyTray>> NotifyTray::make(TrayHandlers handlers,
                                                     std::function<TrayView()> read_view) {
  std::unique_ptr<NotifyTray> tray(new NotifyTray(std::move(handlers), std::move(read_view)));
  tray->icon_ = make_tray_icon();
  if (tray->icon_ == nullptr) return fail("The tray icon's picture could not be decoded.");
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW kind{};
  kind.lpfnWndProc = procedure;
  kind.hInstance = instance;
  kind.lpszClassName = kWindowClass;
  if (::RegisterClassW(&kind) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("The tray's window could not be made.");
  }
  tray->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  tray->window_ = ::CreateWindowExW(0, kWindowClass, L"Orvanta Agent", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                    nullptr, instance, tray.get());
  if (tray->window_ == nullptr) return fail("The tray's window could not be made.");
  tray->shown_view_ = tray->read_view_();
  tray->shown_tip_ = tray_tip_text(
      tray_tooltip(tray->shown_view_.state, tray->shown_view_.paused, tray->shown_view_.waiting));
  if (!tray->add_icon()) return fail("The tray icon could not be added.");
  ::SetTimer(tray->window_, kRefreshTimer, kRefreshMilliseconds, nullptr);
  return tray;
}

NotifyTray::~NotifyTray() {
  if (window_ != nullptr) {
    NOTIFYICONDATAW data = icon_data(window_);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    ::KillTimer(window_, kRefreshTimer);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  if (icon_ != nullptr) ::DestroyIcon(icon_);
}

bool NotifyTray::add_icon() {
  NOTIFYICONDATAW data = icon_data(window_);
  data.uFlags = NIF_MESSAGE | NIF_ICON;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon_;
  copy_tip(data, shown_tip_);
  icon_taken_ = ::Shell_NotifyIconW(NIM_ADD, &data) != 0;
  if (!icon_taken_) return false;
  data.uVersion = NOTIFYICON_VERSION_4;
  ::Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

void NotifyTray::refresh() {
  TrayView now = read_view_();
  if (now == shown_view_) return;
  std::wstring tip = tray_tip_text(tray_tooltip(now.state, now.paused, now.waiting));
  // The menu is built afresh each time it opens, with the pause text of the view shown then.
  if (tip != shown_tip_) {
    NOTIFYICONDATAW data = icon_data(window_);
    copy_tip(data, tip);
    // A failure is tried again at the next change.
    icon_taken_ = ::Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
  }
  shown_view_ = std::move(now);
  shown_tip_ = std::move(tip);
}

void NotifyTray::show_menu() {
  HMENU menu = build_menu(shown_view_.paused);
  if (menu == nullptr) return;
  POINT at{};
  ::GetCursorPos(&at);
  // Without the foreground the menu would not close when the person clicks elsewhere.
  ::SetForegroundWindow(window_);
  ::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, window_, nullptr);
  ::PostMessageW(window_, WM_NULL, 0, 0);
  ::DestroyMenu(menu);
}

LRESULT NotifyTray::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    add_icon();
    return 0;
  }
  switch (message) {
    case kTrayCallbackMessage:
      // Version 4: the event in the low word of lparam. A left click comes as NIN_SELECT at its
      // release, a right click (or the menu key) as WM_CONTEXTMENU; all else does nothing.
      if (LOWORD(lparam) == WM_CONTEXTMENU) show_menu();
      if (LOWORD(lparam) == NIN_SELECT && handlers_.open) handlers_.open();
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case kTrayOpen:
          if (handlers_.open) handlers_.open();
          break;
        case kTrayPause:
          if (handlers_.pause) handlers_.pause();
          break;
        case kTrayQuit:
          if (handlers_.quit) handlers_.quit();
          break;
        default: break;
      }
      return 0;
    case WM_TIMER:
      if (wparam == kRefreshTimer) refresh();
      return 0;
    default: return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}

LRESULT CALLBACK NotifyTray::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* tray = static_cast<NotifyTray*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    tray->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray));
  }
  auto* tray = reinterpret_cast<NotifyTray*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (tray == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return tray->handle(message, wparam, lparam);
}

}  // namespace orvanta::shell
