// The page's files as the web view asks for them: each request on the app's origin is answered
// from the program's embedded files, as on Linux.
#pragma once

#include "webview2_windows.hpp"

namespace orvanta::shell {

// Answers one request: 200 with the file, its media type and the page's content policy, or
// 404 "Not Found" for any name that is not a page file.
HRESULT serve_page_request(webview2::ICoreWebView2Environment& environment,
                           webview2::ICoreWebView2WebResourceRequestedEventArgs& args);

}  // namespace orvanta::shell
