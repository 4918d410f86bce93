// A web view of the app's own pages inside one of the program's windows, over the installed
// WebView2 runtime. The page files come from the program's embedded files on the app's own
// origin; navigation anywhere else is cancelled and new windows are refused. The main window's
// view carries the command bridge; the pointer ring's view has a transparent background and no
// bridge. UI thread only.
#pragma once

// Winsock before windows.h, which would otherwise bring the old Winsock that Asio refuses.
#include <winsock2.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

struct App;

struct WebViewSpec {
  std::string page;          // the embedded file shown first, such as "index.html"
  bool bridge = false;       // whether the page may call the window's commands
  bool transparent = false;  // whether the view's own background is transparent
  // The window's appearance, for the bridge's one command of the UI thread.
  std::function<Status<>(Theme)> set_theme;
};

class WebViewHost {
 public:
  // Starts making the view filling `parent`'s client area. The runtime is looked up now: with
  // none installed, or one that does not start, the error names what is missing. The view
  // itself comes a little later, from the UI thread's message loop; `failed` is called there
  // with the error text when it cannot be made.
  static Result<std::unique_ptr<WebViewHost>> start(App& app, HWND parent, WebViewSpec spec,
                                                    std::function<void(std::string error)> failed);
  virtual ~WebViewHost() = default;

  // Follows the parent's client area, after the parent was resized.
  virtual void fit() = 0;
  // Shown with its parent, or hidden while the parent is hidden or minimized.
  virtual void set_visible(bool visible) = 0;
  // Runs a script in the page shown, without waiting; nothing before the view is ready.
  virtual void run_script(const std::string& script) = 0;
};

}  // namespace orvanta::shell
