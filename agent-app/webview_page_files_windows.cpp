#include "webview_page_files_windows.hpp"

#include <shlwapi.h>

#include <string>

#include "base/wide_text_windows.hpp"
#include "com_windows.hpp"
#include "page_files.hpp"
#include "webview_text_windows.hpp"

namespace orvanta::shell {

using webview2::ICoreWebView2WebResourceRequest;
using webview2::ICoreWebView2WebResourceResponse;

HRESULT serve_page_request(webview2::ICoreWebView2Environment& environment,
                           webview2::ICoreWebView2WebResourceRequestedEventArgs& args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  HRESULT result = args.get_Request(request.put());
  if (FAILED(result)) return result;
  LPWSTR uri = nullptr;
  result = request->get_Uri(&uri);
  const std::string address = take_webview_text(uri);
  if (FAILED(result)) return result;
  const EmbeddedFile* file = find_page_file(address);

  ComRef<ICoreWebView2WebResourceResponse> response;
  if (file == nullptr) {
    result = environment.CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
  } else {
    // The stream holds its own copy of the bytes.
    ComRef<IStream> content;
    content.attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(file->bytes.data()),
                                       static_cast<UINT>(file->bytes.size())));
    if (!content) return E_OUTOFMEMORY;
    const std::wstring headers = L"Content-Type: " + wide_from_utf8(media_type(file->name)) +
                                 L"\r\nContent-Security-Policy: " + wide_from_utf8(kPageContentPolicy);
    result =
        environment.CreateWebResourceResponse(content.get(), 200, L"OK", headers.c_str(), response.put());
  }
  if (FAILED(result)) return result;
  return args.put_Response(response.get());
}

}  // namespace orvanta::shell
