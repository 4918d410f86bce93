/*
 * Plays a page's side of a view by raising events at the program's handlers and logging what they
 * decided. A load asks the navigation handlers first, then fetches the document and the relative
 * files it names through the same filter and event as a script's own request. The handlers run
 * inside raise, so their answer is read from the args right after it, and they may close the view
 * meanwhile. Closing is final: the entry points then return without raising anything.
 */
#include "webview2_stand_in_view_windows.hpp"

#include <algorithm>

#include "programs/command_arguments.hpp"
#include "webview2_stand_in_events_windows.hpp"
#include "webview2_stand_in_runtime_windows.hpp"
#include "webview2_stand_in_text.hpp"

namespace orvanta::shell::stand_in {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The kind of resource a page file is, as its name tells.
wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(std::string_view uri) {
  // Without the query, app.js?v=2 still counts as a script.
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (ends_with(uri, ".js") || ends_with(uri, ".mjs")) return wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT;
  if (ends_with(uri, ".css")) return wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET;
  for (const std::string_view image : {".png", ".svg", ".ico", ".jpg", ".gif", ".webp"}) {
    if (ends_with(uri, image)) return wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE;
  }
  return wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

std::string resource_line(const View& view, const std::string& uri) {
  return "resource " + std::to_string(view.number) + " " + log_field(uri);
}

}  // namespace

View::View(Runtime& owner, int view_number, HWND parent_window)
    : runtime(owner), number(view_number), drawing(parent_window), parent(parent_window) {
  // Comes last, in the body, as the objects are given a view whose members are all initialised.
  make_view_objects(*this);
}

void View::log(const std::string& line) const { runtime.log(line); }

void View::poke() const { runtime.poke(); }

void View::later(std::function<void()> job) const { runtime.post(std::move(job)); }

void View::load(const std::string& uri, bool user_initiated) {
  if (closed) return;
  const ComRef<NavigationStartingArgs> args =
      make<NavigationStartingArgs>(uri, user_initiated, runtime.next_navigation());
  navigation_starting.raise(web_view.get(), args.get());
  const bool cancelled = args->cancelled();
  log("navigation " + std::to_string(number) + " " + log_field(uri) +
      (cancelled ? " cancelled" : " allowed"));
  // Checked again, as a handler may have closed the view during the raise.
  if (cancelled || closed) return;
  const std::optional<std::string> document = fetch(uri, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
  // No document, because no filter took it or its status was not 200, means no files to request;
  // the page still counts as loaded.
  if (document) {
    for (const std::string& file : page_files(*document, uri)) request(file);
  }
  // Set only here, so a cancelled navigation leaves the old page as the source of later messages.
  source = uri;
  has_loaded = true;
  drawing.set_pointer_page(is_pointer_page(uri));
  log("loaded " + std::to_string(number) + " " + log_field(uri));
  poke();
}

std::optional<std::string> View::request(const std::string& uri) { return fetch(uri, context_of(uri)); }

std::optional<std::string> View::fetch(const std::string& uri,
                                       wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (closed) return std::nullopt;
  const bool filtered = std::any_of(filters.begin(), filters.end(), [&](const Filter& filter) {
    return (filter.context == wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
           programs::name_matches(filter.uri, uri);
  });
  // A filter must match both the kind and the URI; without one the handlers are not asked at all.
  if (!filtered) {
    log(resource_line(*this, uri) + " unfiltered");
    return std::nullopt;
  }
  const ComRef<ResourceRequestedArgs> args = make<ResourceRequestedArgs>(uri, context);
  web_resource_requested.raise(web_view.get(), args.get());
  const Response* response = args->response();
  if (response == nullptr) {
    log(resource_line(*this, uri) + " none");
    return std::nullopt;
  }
  std::string bytes = response->content();
  // Logged before the status check, so an error response leaves its status, size and headers in
  // the log too.
  log(resource_line(*this, uri) + " " + std::to_string(response->status()) + " " +
      std::to_string(bytes.size()) + " " + log_field(response->headers()));
  if (response->status() != 200) return std::nullopt;
  return bytes;
}

void View::post_message(const std::optional<std::string>& from, const std::string& text) {
  if (closed || !web_messages_enabled) return;
  // The key is looked up for each message, so it follows the latest script; without one the text
  // goes out with its $KEY unreplaced.
  const std::optional<std::string> key = bridge_key(last_script);
  const ComRef<WebMessageArgs> args =
      make<WebMessageArgs>(from.value_or(source), key ? with_key(text, *key) : text);
  web_message_received.raise(web_view.get(), args.get());
}

void View::new_window(const std::string& uri) {
  if (closed) return;
  const ComRef<NewWindowArgs> args = make<NewWindowArgs>(uri);
  new_window_requested.raise(web_view.get(), args.get());
  log("new-window " + std::to_string(number) + " " + log_field(uri) +
      (args->handled() ? " handled" : " unhandled"));
}

void View::close() {
  if (closed) return;
  // Set before the rest, so a second close, or a call made while the handlers are released, finds
  // the view closed and returns.
  closed = true;
  drawing.close();
  // The handlers go, as the program's objects they hold may point back at what it closes.
  navigation_starting.clear();
  web_message_received.clear();
  new_window_requested.clear();
  web_resource_requested.clear();
  log("closed " + std::to_string(number));
}

}  // namespace orvanta::shell::stand_in
