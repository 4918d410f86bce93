/*
 * Carries values between the program's handlers and the runtime as COM expects: strings go out as
 * memory the caller frees, objects as references, and a null out pointer is answered with
 * E_POINTER. What a handler puts (a cancel, a window, a response) is only stored in the argument
 * object; the runtime's side reads it through plain accessors such as cancelled() and response().
 * Text is held as std::string and turned to and from wide characters at this border.
 */
#include "webview2_stand_in_events_windows.hpp"

#include "webview2_stand_in_text.hpp"

namespace orvanta::shell::stand_in {

// The caller owns the string and frees it with CoTaskMemFree. Room is made for the terminating
// null as well: "ab" takes three wide characters, 6 bytes.
HRESULT hand_out(const std::string& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::wstring wide = wide_from_utf8(text);
  *out = static_cast<LPWSTR>(::CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (*out == nullptr) return E_OUTOFMEMORY;
  // size() + 1 copies the terminating null that c_str() guarantees.
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, *out);
  return S_OK;
}

HRESULT NavigationStartingArgs::get_IsUserInitiated(BOOL* value) { return give(user_initiated_, value); }
HRESULT NavigationStartingArgs::get_IsRedirected(BOOL* value) { return give(FALSE, value); }
HRESULT NavigationStartingArgs::get_Cancel(BOOL* cancel) { return give(cancel_, cancel); }
// Any value but FALSE cancels, and a later call may take the cancel back; the last one counts.
HRESULT NavigationStartingArgs::put_Cancel(BOOL cancel) {
  cancel_ = cancel != FALSE;
  return S_OK;
}
HRESULT NavigationStartingArgs::get_NavigationId(UINT64* id) { return give(id_, id); }

// A message is always plain text here, so its JSON form is one JSON string: hi is handed out as
// "hi", quotes included.
HRESULT WebMessageArgs::get_WebMessageAsJson(LPWSTR* json) { return hand_out(json_string(text_), json); }

HRESULT NewWindowArgs::put_NewWindow(wv::ICoreWebView2* window) {
  new_window_ = ComRef<wv::ICoreWebView2>(window);
  return S_OK;
}
HRESULT NewWindowArgs::get_NewWindow(wv::ICoreWebView2** window) {
  if (window == nullptr) return E_POINTER;
  *window = share(new_window_);
  return S_OK;
}
HRESULT NewWindowArgs::put_Handled(BOOL handled) {
  handled_ = handled != FALSE;
  return S_OK;
}
HRESULT NewWindowArgs::get_Handled(BOOL* handled) { return give(handled_, handled); }
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* value) { return give(TRUE, value); }

HRESULT ResourceRequest::put_Uri(LPCWSTR uri) {
  uri_ = from_wide(uri);
  return S_OK;
}
HRESULT ResourceRequest::put_Method(LPCWSTR method) {
  method_ = from_wide(method);
  return S_OK;
}
HRESULT ResourceRequest::get_Content(IStream** content) {
  if (content == nullptr) return E_POINTER;
  *content = share(content_);
  return S_OK;
}
HRESULT ResourceRequest::put_Content(IStream* content) {
  content_ = ComRef<IStream>(content);
  return S_OK;
}

std::string Response::content() const {
  std::string bytes;
  if (!content_) return bytes;
  // The stream's position is shared with whoever used it before, perhaps left at the end by the
  // writer; without the seek the content could come out short or empty.
  content_->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  // A stream may report its end with a success code, so the count ends the loop too: 5000 bytes
  // can come as 4096, then 904, then 0.
  ULONG got = 0;
  while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
  return bytes;
}
HRESULT Response::get_Content(IStream** content) {
  if (content == nullptr) return E_POINTER;
  *content = share(content_);
  return S_OK;
}
HRESULT Response::put_Content(IStream* content) {
  content_ = ComRef<IStream>(content);
  return S_OK;
}
HRESULT Response::get_StatusCode(int* status) { return give(status_, status); }
HRESULT Response::put_StatusCode(int status) {
  status_ = status;
  return S_OK;
}
HRESULT Response::put_ReasonPhrase(LPCWSTR reason) {
  reason_ = from_wide(reason);
  return S_OK;
}

HRESULT ResourceRequestedArgs::get_Request(wv::ICoreWebView2WebResourceRequest** request) {
  if (request == nullptr) return E_POINTER;
  *request = share(request_);
  return S_OK;
}
HRESULT ResourceRequestedArgs::get_Response(wv::ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  *response = share(response_ref_);
  return S_OK;
}
HRESULT ResourceRequestedArgs::put_Response(wv::ICoreWebView2WebResourceResponse* response) {
  void* ours = nullptr;
  // Only a response that answers to MadeHere's id is accepted. Another one is refused before
  // anything is stored, so an earlier response stays; null skips the question and clears both
  // fields.
  if (response != nullptr && FAILED(response->QueryInterface(MadeHere::iid, &ours))) return E_INVALIDARG;
  response_ref_ = ComRef<wv::ICoreWebView2WebResourceResponse>(response);
  // The void pointer is taken to be the response interface's, so it is cast to that type first and
  // only then down to Response; a direct cast from void would skip any pointer adjustment.
  response_ = static_cast<Response*>(static_cast<wv::ICoreWebView2WebResourceResponse*>(ours));
  if (response_ != nullptr) response_->Release();  // the reference QueryInterface took
  return S_OK;
}
HRESULT ResourceRequestedArgs::get_ResourceContext(wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  return give(context_, context);
}

}  // namespace orvanta::shell::stand_in
