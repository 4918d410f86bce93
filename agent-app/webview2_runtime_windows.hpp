// The WebView2 runtime as the program finds and starts it, without the SDK's loader library: the
// runtime's own library, EmbeddedBrowserWebView.dll, looked up the way WebView2's documentation and
// the public descriptions of its loader give it, and its entry point called to make an environment.
#pragma once

#include <string>

#include "base/result.hpp"
#include "com_windows.hpp"
#include "webview2_windows.hpp"

namespace orvanta::shell {

// The error when no runtime's library is found.
inline constexpr char kWebView2NotInstalled[] = "The Microsoft Edge WebView2 Runtime is not installed.";

// The full path of the runtime's library. Looked for, in this order, in:
//  - the folder that the variable WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names (a fixed-version
//    runtime; a relative folder is taken from the program's own folder);
//  - the folder that the installed Evergreen runtime's EdgeUpdate entry names (the value
//    "EBWebView" of SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}):
//    under HKEY_LOCAL_MACHINE in its 64-bit view, then in its 32-bit view (WOW6432Node), then
//    under HKEY_CURRENT_USER.
// In each folder the library is EBWebView\x64\EmbeddedBrowserWebView.dll, and only a library that
// exists counts; none found gives kWebView2NotInstalled.
Result<std::wstring> find_webview2_runtime();

// Starts making a WebView2 environment over the runtime that find_webview2_runtime finds, with
// its user data (local storage among it) in `user_data_folder`. The library is loaded once per
// process and kept. `completed` receives the environment, or the runtime's error, from the UI thread's
// message loop (or before this returns). An error here is the runtime missing, or the text naming
// the library and the system's reason why it could not be loaded or did not start.
Status<> create_webview2_environment(
    const std::wstring& user_data_folder,
    ComRef<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> completed);

}  // namespace orvanta::shell
