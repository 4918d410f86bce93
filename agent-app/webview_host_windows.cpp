// The web view over WebView2. Each host owns one view: its controller in the parent window, made
// once the process's environment exists, set up before the first page loads: the page files
// served from the program on the app's origin, every navigation elsewhere cancelled, new windows
// refused, and on the bridge's view the bridge's script and its messages. The runtime's events
// come on the UI thread; so does everything here. The handlers hold the view weakly: after the
// host is gone they do nothing, and a controller that arrives after it is closed at once.
#include "base/async.hpp"
// After the runtime's headers, which bring Winsock 2 before windows.h would bring the older one:
#include "webview_host_windows.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app_origin.hpp"
#include "app_windows.hpp"
#include "base/digest.hpp"
#include "base/wide_text_windows.hpp"
#include "bridge_dispatch.hpp"
#include "bridge_message.hpp"
#include "com_windows.hpp"
#include "main_window.hpp"
#include "webview_environment_windows.hpp"
#include "webview_page_files_windows.hpp"
#include "webview_text_windows.hpp"

namespace orvanta::shell {

namespace {

using namespace webview2;

constexpr std::string_view kMakeFailure = "WebView2 could not make the web view";

struct View {
  App& app;
  HWND parent;
  WebViewSpec spec;
  std::function<void(std::string error)> failed;
  std::string key;      // the bridge's key, on the bridge's view
  bool visible = true;  // as the parent asked; the controller follows once made
  bool broken = false;  // `failed` was called: nothing more happens
  ComRef<ICoreWebView2Environment> environment;
  ComRef<ICoreWebView2Controller> controller;
  ComRef<ICoreWebView2> webview;

  View(App& a, HWND p, WebViewSpec s, std::function<void(std::string)> f)
      : app(a), parent(p), spec(std::move(s)), failed(std::move(f)) {}

  void fail_with(HRESULT result) {
    if (broken) return;
    broken = true;
    if (controller) controller->Close();
    failed(webview_failure_text(kMakeFailure, result));
  }
};

void fit_view(View& view) {
  RECT bounds{};
  if (view.controller && ::GetClientRect(view.parent, &bounds)) view.controller->put_Bounds(bounds);
}

// A bridge message from the page: only an app page's messages are read; the others get no
// answer at all. The answer goes back as a message with the call's id.
void on_message(const std::shared_ptr<View>& view, ICoreWebView2WebMessageReceivedEventArgs& args) {
  LPWSTR source = nullptr;
  const HRESULT got = args.get_Source(&source);
  if (const std::string from = take_webview_text(source); FAILED(got) || !is_app_uri(from)) return;
  LPWSTR message = nullptr;
  const HRESULT read = args.TryGetWebMessageAsString(&message);
  std::string text = take_webview_text(message);
  if (FAILED(read)) text.clear();  // not a string: unreadable, as the bridge words it
  App& app = view->app;
  std::weak_ptr<View> weak = view;
  dispatch_bridge_message(
      *app.commands, app.agent->executor, text, view->key,
      [&app](Theme theme) { return set_window_theme(app, theme); },
      [weak, id = read_bridge_message_id(text)](const CommandAnswer& outcome) {
        const std::shared_ptr<View> alive = weak.lock();
        if (!alive || !alive->webview) return;
        alive->webview->PostWebMessageAsJson(wide_from_utf8(web_message_answer(id, outcome)).c_str());
      });
}

HRESULT add_events(const std::shared_ptr<View>& view) {
  const std::weak_ptr<View> weak = view;
  ICoreWebView2& webview = *view->webview.get();
  EventRegistrationToken token{};
  const std::wstring filter = wide_from_utf8(kAppPagePattern);
  HRESULT result =
      webview.AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  result = webview.add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            const std::shared_ptr<View> alive = weak.lock();
            if (!alive || args == nullptr) return S_OK;
            return serve_page_request(*alive->environment.get(), *args);
          })
          .get(),
      &token);
  if (FAILED(result)) return result;
  result = webview.add_NavigationStarting(
      make_handler<ICoreWebView2NavigationStartingEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            LPWSTR uri = nullptr;
            if (args == nullptr) return S_OK;
            // A uri that cannot be read is not an app uri either.
            const HRESULT read = args->get_Uri(&uri);
            const std::string address = take_webview_text(uri);
            if (FAILED(read) || !is_app_uri(address)) args->put_Cancel(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  if (FAILED(result)) return result;
  // Handled without a new window: none opens.
  result = webview.add_NewWindowRequested(
      make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
            if (args != nullptr) args->put_Handled(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  if (FAILED(result) || !view->spec.bridge) return result;
  return webview.add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            const std::shared_ptr<View> alive = weak.lock();
            if (alive && args != nullptr) on_message(alive, *args);
            return S_OK;
          })
          .get(),
      &token);
}

HRESULT apply_settings(const View& view) {
  ComRef<ICoreWebView2Settings> settings;
  HRESULT result = view.webview->get_Settings(settings.put());
  if (FAILED(result)) return result;
  for (HRESULT set :
       {settings->put_AreDevToolsEnabled(FALSE), settings->put_AreDefaultContextMenusEnabled(FALSE),
        settings->put_IsStatusBarEnabled(FALSE), settings->put_AreHostObjectsAllowed(FALSE),
        settings->put_IsZoomControlEnabled(FALSE),
        settings->put_IsWebMessageEnabled(view.spec.bridge ? TRUE : FALSE)}) {
    if (FAILED(set)) return set;
  }
  return S_OK;
}

// Sets the new view up and loads its first page.
HRESULT set_up(const std::shared_ptr<View>& view) {
  HRESULT result = view->controller->get_CoreWebView2(view->webview.put());
  if (FAILED(result)) return result;
  if (!view->webview) return E_POINTER;
  result = apply_settings(*view);
  if (FAILED(result)) return result;
  if (view->spec.transparent) {
    ComRef<ICoreWebView2Controller2> controller2 = view->controller.query<ICoreWebView2Controller2>();
    if (!controller2) return E_NOINTERFACE;
    result = controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    if (FAILED(result)) return result;
  }
  fit_view(*view);
  result = view->controller->put_IsVisible(view->visible ? TRUE : FALSE);
  if (FAILED(result)) return result;
  result = add_events(view);
  if (FAILED(result)) return result;
  if (view->spec.bridge) {
    const std::weak_ptr<View> weak = view;
    const std::wstring script = wide_from_utf8(web_message_bridge_script(view->key));
    result = view->webview->AddScriptToExecuteOnDocumentCreated(
        script.c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([weak](HRESULT added,
                                                                                              LPCWSTR) {
          const std::shared_ptr<View> alive = weak.lock();
          if (alive && FAILED(added)) alive->fail_with(added);
        }).get());
    if (FAILED(result)) return result;
  }
  const std::wstring page = wide_from_utf8(std::string(kAppOrigin) + "/" + view->spec.page);
  return view->webview->Navigate(page.c_str());
}

void controller_made(const std::weak_ptr<View>& weak, HRESULT result, ICoreWebView2Controller* made) {
  const std::shared_ptr<View> view = weak.lock();
  if (!view || view->broken) {
    if (made != nullptr && SUCCEEDED(result)) made->Close();
    return;
  }
  if (SUCCEEDED(result) && made == nullptr) result = E_POINTER;
  if (FAILED(result)) {
    view->fail_with(result);
    return;
  }
  view->controller = ComRef<ICoreWebView2Controller>(made);
  result = set_up(view);
  if (FAILED(result)) view->fail_with(result);
}

void environment_ready(const std::weak_ptr<View>& weak, HRESULT result,
                       ICoreWebView2Environment* environment) {
  const std::shared_ptr<View> view = weak.lock();
  if (!view || view->broken) return;
  if (FAILED(result)) {
    view->fail_with(result);
    return;
  }
  view->environment = ComRef<ICoreWebView2Environment>(environment);
  result = environment->CreateCoreWebView2Controller(
      view->parent, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                        [weak](HRESULT made_result, ICoreWebView2Controller* made) {
                          controller_made(weak, made_result, made);
                          return S_OK;
                        })
                        .get());
  if (FAILED(result)) view->fail_with(result);
}

class WebView2Host final : public WebViewHost {
 public:
  explicit WebView2Host(std::shared_ptr<View> view) : view_(std::move(view)) {}
  ~WebView2Host() override {
    view_->broken = true;
    if (view_->controller) view_->controller->Close();
  }

  void fit() override { fit_view(*view_); }

  void set_visible(bool visible) override {
    view_->visible = visible;
    if (view_->controller && !view_->broken) view_->controller->put_IsVisible(visible ? TRUE : FALSE);
  }

  void run_script(const std::string& script) override {
    if (!view_->webview || view_->broken) return;
    const std::wstring text = wide_from_utf8(script);
    view_->webview->ExecuteScript(
        text.c_str(),
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) {}).get());
  }

 private:
  std::shared_ptr<View> view_;
};

}  // namespace

Result<std::unique_ptr<WebViewHost>> WebViewHost::start(App& app, HWND parent, WebViewSpec spec,
                                                        std::function<void(std::string error)> failed) {
  auto view = std::make_shared<View>(app, parent, std::move(spec), std::move(failed));
  if (view->spec.bridge) view->key = random_hex_id();
  const std::weak_ptr<View> weak = view;
  TRY(request_webview_environment(app.state_dir,
                                  [weak](HRESULT result, ICoreWebView2Environment* environment) {
                                    environment_ready(weak, result, environment);
                                  }));
  return std::unique_ptr<WebViewHost>(std::make_unique<WebView2Host>(std::move(view)));
}

}  // namespace orvanta::shell
