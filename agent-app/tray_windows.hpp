// The tray icon on Windows: a notification-area icon (Shell_NotifyIconW, version 4) with the
// program's picture, the tooltip of the window's status kept current once a second, and the
// menu (Open, Pause or Resume, Quit) on a right click only; a left click opens the window. The
// icon is added again when Explorer restarts. UI thread only: made, used and destroyed there.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "tray_tooltip.hpp"

namespace orvanta::shell {

// What the menu's items and a left click on the icon do; each runs on the UI thread.
struct TrayHandlers {
  std::function<void()> open;
  std::function<void()> pause;  // pauses while running, resumes while paused
  std::function<void()> quit;
};

// The menu's command ids, as its WM_COMMAND messages carry them.
enum TrayCommand : UINT { kTrayOpen = 1, kTrayPause = 2, kTrayQuit = 3 };

// The window message through which the notification area reports what happens on the icon.
constexpr UINT kTrayCallbackMessage = WM_APP + 2;

// The tooltip as the notification area holds it: at most 127 UTF-16 units and a terminating
// null, cut before a character that does not fit whole.
std::wstring tray_tip_text(const std::string& tooltip);

class NotifyTray {
 public:
  // Adds the icon with the tooltip and menu of `read_view()` and starts the once-a-second refresh;
  // the first error otherwise.
  static Result<std::unique_ptr<NotifyTray>> make(TrayHandlers handlers, std::function<TrayView()> read_view);
  ~NotifyTray();  // removes the icon
  NotifyTray(const NotifyTray&) = delete;
  NotifyTray& operator=(const NotifyTray&) = delete;

  // The hidden window that owns the icon and receives its messages.
  HWND window() const { return window_; }
  // A new menu with the items in order and the pause item's text by `paused`; the caller destroys it.
  static HMENU build_menu(bool paused);
  // Reads the status and updates the tooltip and the pause item when their texts changed.
  void refresh();
  const std::wstring& shown_tip() const { return shown_tip_; }
  bool shown_paused() const { return shown_view_.paused; }
  // Whether the last add or change of the icon was taken by the notification area.
  bool icon_taken() const { return icon_taken_; }

 private:
  NotifyTray(TrayHandlers handlers, std::function<TrayView()> read_view)
      : handlers_(std::move(handlers)), read_view_(std::move(read_view)) {}
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool add_icon();
  void show_menu();

  TrayHandlers handlers_;
  std::function<TrayView()> read_view_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  TrayView shown_view_;
  std::wstring shown_tip_;
  bool icon_taken_ = false;
};

}  // namespace orvanta::shell
