// The view's controller, web view and settings objects. They log what the program tells them
// and keep it in the view. The events the stand-in never raises still take handlers (and give
// tokens), so that a program registering them goes on; members outside what a view plays answer
// E_NOTIMPL.
#include <algorithm>

#include "webview2_stand_in_events_windows.hpp"
#include "webview2_stand_in_text.hpp"
#include "webview2_stand_in_view_windows.hpp"

namespace orvanta::shell::stand_in {
namespace {

// A handler of an event that is never raised: it is neither kept nor called.
template <typename Handler>
HRESULT take(Handler* handler, wv::EventRegistrationToken* token) {
  // There is one counter for each handler type, so two events with the same type, such as GotFocus
  // and LostFocus, draw their tokens from one sequence beginning at 1.
  static std::int64_t last = 0;
  // The same two checks as in Handlers::add, so a caller gets the same answer from both sorts of
  // event.
  if (handler == nullptr || token == nullptr) return E_POINTER;
  token->value = ++last;
  return S_OK;
}

// A BOOL is an integer, so any value but 0 is logged as 1.
std::string flag(BOOL value) { return value ? "1" : "0"; }

// The add_ and remove_ members of an event whose handlers the view keeps in `handlers`.
#define STAND_IN_EVENT(Name, Handler, handlers)                                                            \
  HRESULT STDMETHODCALLTYPE add_##Name(wv::Handler* handler, wv::EventRegistrationToken* token) override { \
    return view_.handlers.add(handler, token);                                                             \
  }                                                                                                        \
  HRESULT STDMETHODCALLTYPE remove_##Name(wv::EventRegistrationToken token) override {                     \
    return view_.handlers.remove(token);                                                                   \
  }
// Those of an event that is never raised.
#define STAND_IN_UNRAISED_EVENT(Name, Handler)                                                             \
  HRESULT STDMETHODCALLTYPE add_##Name(wv::Handler* handler, wv::EventRegistrationToken* token) override { \
    return take(handler, token);                                                                           \
  }                                                                                                        \
  HRESULT STDMETHODCALLTYPE remove_##Name(wv::EventRegistrationToken) override { return S_OK; }

// Values are stored, logged and read back. The web message switch is kept in the view instead of
// here, where code outside this class can reach it.
class Settings final : public Com<wv::ICoreWebView2Settings, wv::ICoreWebView2Settings> {
 public:
  // The view is held by plain reference and is not kept alive by it, so it must outlive every use
  // of this object.
  explicit Settings(View& view) : view_(view) {}

// The second argument is pasted in as an expression, so it can name a member of this class or one
// of the view. Setting 5 stores true, reads back as 1 and, in view 1, logs "setting 1
// IsZoomControlEnabled 1". The macro is undefined again after the list.
#define STAND_IN_SETTING(Name, field)                                                       \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { return give(field, value); } \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                               \
    field = value != FALSE;                                                                 \
    view_.log("setting " + std::to_string(view_.number) + " " #Name " " + flag(value));     \
    return S_OK;                                                                            \
  }
  STAND_IN_SETTING(IsScriptEnabled, script_)
  STAND_IN_SETTING(IsWebMessageEnabled, view_.web_messages_enabled)
  STAND_IN_SETTING(AreDefaultScriptDialogsEnabled, dialogs_)
  STAND_IN_SETTING(IsStatusBarEnabled, status_bar_)
  STAND_IN_SETTING(AreDevToolsEnabled, dev_tools_)
  STAND_IN_SETTING(AreDefaultContextMenusEnabled, context_menus_)
  STAND_IN_SETTING(AreHostObjectsAllowed, host_objects_)
  STAND_IN_SETTING(IsZoomControlEnabled, zoom_control_)
  STAND_IN_SETTING(IsBuiltInErrorPageEnabled, error_page_)
#undef STAND_IN_SETTING

 private:
  View& view_;
  // As a new view has them: all on.
  bool script_ = true;
  bool dialogs_ = true;
  bool status_bar_ = true;
  bool dev_tools_ = true;
  bool context_menus_ = true;
  bool host_objects_ = true;
  bool zoom_control_ = true;
  bool error_page_ = true;
};

// Calls from the program are checked and logged at once, but their effects, such as a page load or
// a completed handler, are queued with view_.later. The program thus sees them after its own call
// has returned, as it would with the real runtime.
class WebView final : public Com<wv::ICoreWebView2, wv::ICoreWebView2> {
 public:
  // The number is turned into text once, for the log lines, so the view must have its number
  // before this object is made.
  explicit WebView(View& view) : view_(view), n_(std::to_string(view.number)) {}

  HRESULT STDMETHODCALLTYPE get_Settings(wv::ICoreWebView2Settings** settings) override {
    // The caller receives a reference of its own and has to release it; share raises the count for
    // it.
    if (settings == nullptr) return E_POINTER;
    *settings = share(view_.settings);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return hand_out(view_.source, uri); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (uri == nullptr) return E_INVALIDARG;
    // The text is copied because the caller's pointer need not remain valid once the call has
    // returned, while the load runs later.
    const std::string target = from_wide(uri);
    view_.log("navigate " + n_ + " " + log_field(target));
    // Naming view_ in the lambda would capture this object's pointer. The local reference ties the
    // queued load to the view alone, which must still exist when the load runs.
    View& view = view_;
    view_.later([&view, target] { view.load(target, false); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  STAND_IN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_starting)
  STAND_IN_UNRAISED_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  STAND_IN_UNRAISED_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  STAND_IN_UNRAISED_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  STAND_IN_UNRAISED_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STAND_IN_UNRAISED_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STAND_IN_UNRAISED_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STAND_IN_UNRAISED_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
  STAND_IN_UNRAISED_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  STAND_IN_UNRAISED_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // Bad input is refused before anything is stored or logged, so the log holds accepted calls
    // only.
    if (script == nullptr) return E_INVALIDARG;
    view_.last_script = from_wide(script);
    view_.log("script " + n_ + " " + log_field(view_.last_script));
    // The count is raised first, so the first script gets the id "1" and the next "2". The handler
    // receives this id as its result.
    const std::wstring id = std::to_wstring(++view_.scripts_added);
    // Wrapping the plain pointer takes a reference, which keeps the handler alive although the
    // caller may release its own as soon as the call returns.
    complete(ComRef(handler), id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    // The script is only logged and not run. Its handler therefore always receives S_OK with the
    // JSON text null, whatever the script would have produced.
    view_.log("execute " + n_ + " " + log_field(from_wide(script)));
    complete(ComRef(handler), L"null");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(wv::COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           wv::ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  // Both ways of posting share reply and differ in the log's first word, so a test can tell JSON
  // from plain text. The space ending each word separates it from the view's number.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override { return reply("reply ", json); }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    return reply("reply-string ", text);
  }
  STAND_IN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, web_message_received)
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR, LPCWSTR, wv::ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  // There is no history to move through, so both directions answer FALSE, in keeping with GoBack
  // and GoForward not being implemented.
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override { return give(FALSE, value); }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override { return give(FALSE, value); }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR, wv::ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  STAND_IN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_requested)
  STAND_IN_UNRAISED_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  STAND_IN_UNRAISED_EVENT(ContainsFullScreenElementChanged,
                          ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override { return give(FALSE, value); }
  STAND_IN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, web_resource_requested)
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (uri == nullptr) return E_INVALIDARG;
    // The same pattern and context may be added repeatedly; each call makes an entry of its own.
    view_.filters.push_back(Filter{from_wide(uri), context});
    view_.log("filter " + n_ + " " + log_field(view_.filters.back().uri) + " " +
              std::to_string(static_cast<int>(context)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilter(LPCWSTR uri, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (uri == nullptr) return E_INVALIDARG;
    const std::string pattern = from_wide(uri);
    // Pattern and context must both match, and the pattern is compared as text without reading its
    // wildcards. Only the first match is erased, so a filter added twice has to be removed twice.
    const auto found = std::find_if(view_.filters.begin(), view_.filters.end(), [&](const Filter& filter) {
      return filter.uri == pattern && filter.context == context;
    });
    // Removing a filter that was not added is an error, unlike removing an unknown event token,
    // which succeeds.
    if (found == view_.filters.end()) return E_INVALIDARG;
    view_.filters.erase(found);
    return S_OK;
  }
  STAND_IN_UNRAISED_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)

 private:
  // Calls a completed handler from the message loop, never inside the call that asked.
  template <typename Handler>
  void complete(ComRef<Handler> handler, std::wstring result) {
    // A handler is optional: without one the request is still carried out and logged, and nothing
    // is queued.
    if (!handler) return;
    // The lambda owns both the reference and the text, so the pointer from c_str stays valid for
    // the whole Invoke. A handler that keeps the text must copy it.
    view_.later([handler, result] { handler->Invoke(S_OK, result.c_str()); });
  }
  HRESULT reply(const char* kind, LPCWSTR message) {
    if (message == nullptr) return E_INVALIDARG;
    view_.log(kind + n_ + " " + log_field(from_wide(message)));
    // Counted before the poke, so that whatever the poke sets going finds this reply already
    // logged and included in the number.
    ++view_.replies;
    view_.poke();
    return S_OK;
  }

  // Not a counted reference: a program still holding this object does not keep the view alive.
  View& view_;
  const std::string n_;
};

// Both ids are listed because the second interface derives from the first: one pointer serves for
// either, and a program that asks for the older or the newer one gets this same object.
class Controller final
    : public Com<wv::ICoreWebView2Controller2, wv::ICoreWebView2Controller2, wv::ICoreWebView2Controller> {
 public:
  // As in WebView, the number is read here once, and later changes to it would not show in the
  // log.
  explicit Controller(View& view) : view_(view), n_(std::to_string(view.number)) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return give(view_.visible, visible); }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    // The setters keep one order: first the view's state, then the drawing, then the log line. By
    // the time a line appears, the view and its drawing have both been given the new value.
    view_.visible = visible != FALSE;
    view_.drawing.set_visible(view_.visible);
    view_.log("visible " + n_ + " " + flag(visible));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return give(view_.bounds, bounds); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    view_.bounds = bounds;
    view_.drawing.set_bounds(bounds);
    // These are the edges, not a size: a view 100 wide and 50 high at 10, 20 logs "10 20 110 70"
    // after its number.
    view_.log("bounds " + n_ + " " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
              std::to_string(bounds.right) + " " + std::to_string(bounds.bottom));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override { return give(view_.zoom, zoom); }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
    // The zoom is merely remembered for the getter; it is neither logged nor passed to the
    // drawing.
    view_.zoom = zoom;
    return S_OK;
  }
  STAND_IN_UNRAISED_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
    // The result can be dropped because put_ZoomFactor has no way to fail. The combined call
    // leaves a single log line, the one for the bounds.
    put_ZoomFactor(zoom);
    return put_Bounds(bounds);
  }
  // Answers success without doing anything, so a program that passes the focus on sees no error.
  HRESULT STDMETHODCALLTYPE MoveFocus(wv::COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  STAND_IN_UNRAISED_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
  STAND_IN_UNRAISED_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
  STAND_IN_UNRAISED_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
  STAND_IN_UNRAISED_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return give(view_.parent, parent); }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
    // The drawing has to be told as well as the view: a change to the view's field alone would
    // leave it with the old parent.
    view_.parent = parent;
    view_.drawing.set_parent(parent);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // The view does the closing. This object itself goes only when its last reference is released,
    // so it can still be called after Close and needs the view to be there.
    view_.close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::ICoreWebView2** web_view) override {
    if (web_view == nullptr) return E_POINTER;
    *web_view = share(view_.web_view);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(wv::COREWEBVIEW2_COLOR* colour) override {
    if (colour == nullptr) return E_POINTER;
    *colour = {view_.background.a, view_.background.r, view_.background.g, view_.background.b};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(wv::COREWEBVIEW2_COLOR colour) override {
    // The interface's colour is translated member by member into the view's own type, in the order
    // alpha, red, green, blue. The getter above makes the same translation backwards, so a colour
    // set is read back unchanged.
    view_.background = Colour{colour.A, colour.R, colour.G, colour.B};
    view_.drawing.set_background(view_.background);
    view_.log("background " + n_ + " " + std::to_string(colour.A) + " " + std::to_string(colour.R) + " " +
              std::to_string(colour.G) + " " + std::to_string(colour.B));
    return S_OK;
  }

 private:
  View& view_;
  const std::string n_;
};

}  // namespace

#undef STAND_IN_EVENT
#undef STAND_IN_UNRAISED_EVENT

// Call this once the view has its number, since two of the constructors copy it. The view then
// owns the three objects, and they refer back to it without counting, which avoids a cycle of
// references that would keep them all alive.
void make_view_objects(View& view) {
  // Each new object already starts with one reference, which attach takes over. Constructing a
  // ComRef from the pointer would add a second that nobody gives back.
  view.settings.attach(new Settings(view));
  view.web_view.attach(new WebView(view));
  view.controller.attach(new Controller(view));
}

}  // namespace orvanta::shell::stand_in
