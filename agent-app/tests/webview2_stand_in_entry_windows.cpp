// The stand-in runtime library's exports: the entry point that makes an environment, and
// DllCanUnloadNow, which keeps the library loaded (its objects live until the process ends).
#include <windows.h>

#include <type_traits>

#include "webview2_stand_in_events_windows.hpp"
#include "webview2_stand_in_runtime_windows.hpp"
#include "webview2_stand_in_text.hpp"

namespace orvanta::shell::stand_in {
namespace {

// Both methods refuse a null pointer before they do anything, so a refused call leaves no view and
// no log line behind.
class Environment final : public Com<wv::ICoreWebView2Environment, wv::ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (handler == nullptr) return E_POINTER;
    Runtime& runtime = Runtime::get();
    View& view = runtime.make_view(parent);
    runtime.log("controller " + std::to_string(view.number));
    // The handler is called from the message loop, after this method has returned. The job holds
    // its own reference to the handler until then. It may hold the view by reference because the
    // runtime keeps each view behind a unique_ptr and never removes one.
    runtime.post([done = ComRef(handler), &view] { done->Invoke(S_OK, view.controller.get()); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            wv::ICoreWebView2WebResourceResponse** response) override {
    if (response == nullptr) return E_POINTER;
    *response = new Response(content, status, from_wide(reason), from_wide(headers));
    return S_OK;
  }
};

HRESULT create_environment(LPCWSTR user_data_folder,
                           wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  Runtime& runtime = Runtime::get();
  runtime.log("environment " + log_field(from_wide(user_data_folder)));
  ComRef<wv::ICoreWebView2Environment> environment;
  // attach takes over the reference the new object starts with; the job's copy keeps the
  // environment alive until the handler has run.
  environment.attach(new Environment());
  runtime.post([done = ComRef(handler), environment] { done->Invoke(S_OK, environment.get()); });
  return S_OK;
}

}  // namespace
}  // namespace orvanta::shell::stand_in

// The flag, the runtime kind and the options object are accepted and ignored; only the data
// folder, which is logged, and the handler matter.
extern "C" HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, orvanta::shell::webview2::WebView2RuntimeKind, LPCWSTR user_data_folder, IUnknown*,
    orvanta::shell::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return orvanta::shell::stand_in::create_environment(user_data_folder, handler);
}
// Ties the export to the declared function type: a parameter changed on one side alone stops the
// build, where a caller finding the function by name would pass the wrong arguments.
static_assert(std::is_same_v<decltype(&CreateWebViewEnvironmentWithOptionsInternal),
                             orvanta::shell::webview2::CreateWebViewEnvironmentWithOptionsInternal>);

extern "C" HRESULT STDMETHODCALLTYPE DllCanUnloadNow() { return S_FALSE; }
