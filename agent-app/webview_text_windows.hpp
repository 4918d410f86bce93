// Texts at the web view's boundary: the strings WebView2 hands out, which the caller frees with
// CoTaskMemFree, and the words of a failed call.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace orvanta::shell {

// `text` as UTF-8 ("" for null), freed.
std::string take_webview_text(LPWSTR text);

// "<what>: <the system's text for `result`> (HRESULT 0x8007...)", naming WebView2 in `what`.
std::string webview_failure_text(std::string_view what, HRESULT result);

}  // namespace orvanta::shell
