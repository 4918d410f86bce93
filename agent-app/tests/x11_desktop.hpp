// The X server's side of the program, as a window manager and a panel see it: its windows by
// title with their class and whether they are shown, the close request of a title bar's close
// button, the minimise requests a window manager gets, a stand-in XEmbed system tray that records the icons that ask to be docked, and clicks
// of a person's mouse.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvanta::shell::testing {

class XDesktop {
 public:
  explicit XDesktop(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    // A window that went away meanwhile is an error of the request, not the end of the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XDesktop() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  bool open() const { return display_ != nullptr; }

  // The largest window titled `title` (the program's main window; GTK gives a few small helper
  // windows the application's name too), or nothing.
  std::optional<Window> window_titled(const std::string& title) {
    std::optional<Window> found;
    long largest = 0;
    for (Window window : all_windows(DefaultRootWindow(display_))) {
      char* name = nullptr;
      if (XFetchName(display_, window, &name) == 0 || name == nullptr) continue;
      const bool match = title == name;
      XFree(name);
      XWindowAttributes attributes{};
      if (!match || XGetWindowAttributes(display_, window, &attributes) == 0) continue;
      const long area = static_cast<long>(attributes.width) * attributes.height;
      if (area > largest) {
        largest = area;
        found = window;
      }
    }
    return found;
  }

  // The window's WM_CLASS: its instance name and its class.
  std::optional<std::pair<std::string, std::string>> window_class(Window window) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) return std::nullopt;
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                              hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
  }

  bool is_shown(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
  }

  // Waits until the window is shown (or hidden), up to `limit`.
  bool wait_shown(Window window, bool shown, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (is_shown(window) != shown) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // What a window manager sends for the close button: WM_DELETE_WINDOW.
  void request_close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

  // From now on, the requests that clients send a window manager through the root window are
  // seen here (a window manager redirects them; this only watches).
  void watch_window_manager_requests() {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XFlush(display_);
  }

  // Waits for a client's request to minimise `window` (WM_CHANGE_STATE to IconicState), up to
  // `limit`; needs watch_window_manager_requests first.
  bool wait_minimise_request(Window window, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const Atom change_state = atom("WM_CHANGE_STATE");
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == change_state &&
            event.xclient.window == window && event.xclient.data.l[0] == IconicState) {
          return true;
        }
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Becomes the screen's system tray (the _NET_SYSTEM_TRAY_S0 selection) and tells the clients.
  bool become_system_tray() {
    const Window root = DefaultRootWindow(display_);
    tray_ = XCreateSimpleWindow(display_, root, 0, 0, 64, 64, 0, 0, 0);
    const Atom selection = atom("_NET_SYSTEM_TRAY_S0");
    XSetSelectionOwner(display_, selection, tray_, CurrentTime);
    if (XGetSelectionOwner(display_, selection) != tray_) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = atom("MANAGER");
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(selection);
    event.xclient.data.l[2] = static_cast<long>(tray_);
    XSendEvent(display_, root, False, StructureNotifyMask, &event);
    XFlush(display_);
    return true;
  }

  // The icon window that asked the stand-in tray to dock it, within `limit`. An icon may ask
  // again with a new window once it has read the tray's properties: the last request that still
  // names a window, once the requests have stopped for a second.
  std::optional<Window> docked_icon(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const Atom opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    std::optional<Window> icon;
    auto quiet_since = std::chrono::steady_clock::now();
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        // SYSTEM_TRAY_REQUEST_DOCK is opcode 0; the icon's window is the third value.
        if (event.type == ClientMessage && event.xclient.message_type == opcode &&
            event.xclient.data.l[1] == 0) {
          icon = static_cast<Window>(event.xclient.data.l[2]);
          quiet_since = std::chrono::steady_clock::now();
        }
      }
      const auto now = std::chrono::steady_clock::now();
      XWindowAttributes attributes{};
      if (icon && now - quiet_since >= std::chrono::seconds(1) &&
          XGetWindowAttributes(display_, *icon, &attributes) != 0) {
        return icon;
      }
      if (now >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Embeds a docked icon in the tray and shows it, as a panel's tray does.
  void embed(Window icon) {
    XMapWindow(display_, tray_);
    XReparentWindow(display_, icon, tray_, 0, 0);
    XResizeWindow(display_, icon, 32, 32);
    XMapWindow(display_, icon);
    XFlush(display_);
  }

  // A click of `button` in the window: the pointer moved there, the button pressed and released,
  // as a person's mouse does it (through the XTEST extension).
  void click(Window window, unsigned int button) {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 5, 5, &x, &y, &child);
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, 50);
    XFlush(display_);
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  std::vector<Window> all_windows(Window parent) {
    std::vector<Window> windows;
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return windows;
    for (unsigned int i = 0; i < count; ++i) {
      windows.push_back(children[i]);
      for (Window inner : all_windows(children[i])) windows.push_back(inner);
    }
    if (children != nullptr) XFree(children);
    return windows;
  }

  Display* display_;
  Window tray_ = 0;
};

}  // namespace orvanta::shell::testing
