// One view of the stand-in runtime: what its controller, web view and settings were told, the
// handlers its events call, and the page it plays. UI thread only; a view lives as long as the
// process, so the objects handed to the program may point at it.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webview2_stand_in_com_windows.hpp"
#include "webview2_stand_in_drawing_windows.hpp"

namespace orvanta::shell::stand_in {

namespace wv = webview2;

class Runtime;

struct Filter {
  std::string uri;
  wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};

struct View {
  View(Runtime& runtime, int number, HWND parent);
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Loads a page, as a Navigate or a navigation the page starts: NavigationStarting, then unless
  // cancelled the page's resource request and those of the files it names, then `loaded`.
  void load(const std::string& uri, bool user_initiated);
  // A web message from the page, from `source` or else the page's own URI.
  void post_message(const std::optional<std::string>& source, const std::string& text);
  void new_window(const std::string& uri);
  // A resource request the page makes, of the kind its name tells.
  std::optional<std::string> request(const std::string& uri);
  // WebResourceRequested for `uri` when a filter takes it; the response's bytes when its status
  // is 200.
  std::optional<std::string> fetch(const std::string& uri, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
  // Nothing is raised after.
  void close();
  void log(const std::string& line) const;
  // The view loaded a page or had a reply: what the script waits for may have come.
  void poke() const;
  // Queues a job on the UI thread's message loop.
  void later(std::function<void()> job) const;

  Runtime& runtime;
  const int number;
  Drawing drawing;
  HWND parent;
  bool closed = false;
  bool visible = true;
  RECT bounds{};
  double zoom = 1.0;
  Colour background;
  std::string source = "about:blank";
  bool has_loaded = false;
  int replies = 0;
  std::string last_script;
  int scripts_added = 0;
  std::vector<Filter> filters;
  bool web_messages_enabled = true;

  Handlers<wv::ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  Handlers<wv::ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  Handlers<wv::ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  Handlers<wv::ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;

  ComRef<wv::ICoreWebView2Controller2> controller;
  ComRef<wv::ICoreWebView2> web_view;
  ComRef<wv::ICoreWebView2Settings> settings;
};

// Gives the view its controller, web view and settings objects.
void make_view_objects(View& view);

}  // namespace orvanta::shell::stand_in
