#include "webview_environment_windows.hpp"

#include <utility>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "com_windows.hpp"
#include "platform/host_fs.hpp"
#include "ui_thread.hpp"
#include "webview2_runtime_windows.hpp"

namespace orvanta::shell {

namespace {

using webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using webview2::ICoreWebView2Environment;

struct SharedEnvironment {
  ComRef<ICoreWebView2Environment> environment;  // once made
  bool making = false;                           // asked for, not yet answered
  std::vector<EnvironmentReady> waiting;         // the requests made meanwhile
};

// Kept until the process ends, without a release at its exit, when the runtime may be gone.
SharedEnvironment& shared_environment() {
  static SharedEnvironment& shared = *new SharedEnvironment;
  return shared;
}

void environment_made(HRESULT result, ICoreWebView2Environment* made) {
  SharedEnvironment& shared = shared_environment();
  shared.making = false;
  if (SUCCEEDED(result) && made != nullptr) shared.environment = ComRef<ICoreWebView2Environment>(made);
  if (SUCCEEDED(result) && made == nullptr) result = E_POINTER;
  std::vector<EnvironmentReady> waiting = std::move(shared.waiting);
  shared.waiting.clear();
  for (EnvironmentReady& ready : waiting) ready(result, shared.environment.get());
}

}  // namespace

Status<> request_webview_environment(const std::string& state_dir, EnvironmentReady ready) {
  SharedEnvironment& shared = shared_environment();
  if (shared.environment) {
    post_to_ui(
        [ready = std::move(ready), environment = shared.environment] { ready(S_OK, environment.get()); });
    return done;
  }
  shared.waiting.push_back(std::move(ready));
  if (shared.making) return done;
  const std::wstring folder = wide_from_utf8(platform::join_path(state_dir, "webview"));
  shared.making = true;
  // The runtime may answer before it returns: the answer is taken up from the loop either way.
  Status<> asked = create_webview2_environment(
      folder, make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                  [](HRESULT result, ICoreWebView2Environment* made) {
                    post_to_ui([result, made = ComRef<ICoreWebView2Environment>(made)] {
                      environment_made(result, made.get());
                    });
                    return S_OK;
                  }));
  if (!asked) {
    shared.making = false;
    shared.waiting.clear();
  }
  return asked;
}

}  // namespace orvanta::shell
