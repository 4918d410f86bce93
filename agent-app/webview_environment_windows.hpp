// The process's one WebView2 environment, which every web view of the program shares: one
// browser process and one user data folder, the state folder's "webview", so that the page's
// local storage is kept from one launch to the next and each state folder has its own. UI
// thread only.
#pragma once

#include <functional>
#include <string>

#include "base/result.hpp"
#include "webview2_windows.hpp"

namespace orvanta::shell {

// Receives the environment, or the failure that left none: from the UI thread's message loop,
// never inside the request.
using EnvironmentReady = std::function<void(HRESULT result, webview2::ICoreWebView2Environment* environment)>;

// Asks for the environment; the first request makes it, in `state_dir`'s web view folder. The
// error, at once, when no runtime is installed or its library does not start. A request after a
// failed one tries again.
Status<> request_webview_environment(const std::string& state_dir, EnvironmentReady ready);

}  // namespace orvanta::shell
