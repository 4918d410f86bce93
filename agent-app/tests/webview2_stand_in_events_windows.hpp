// The objects the stand-in runtime's events hand to the program's handlers: the arguments of
// NavigationStarting, WebMessageReceived, NewWindowRequested and WebResourceRequested, the
// resource request, and the response the environment makes.
#pragma once

#include <string>

#include "webview2_stand_in_com_windows.hpp"

namespace orvanta::shell::stand_in {

namespace wv = webview2;

// Made with the address and id of one navigation. A handler reads them and may cancel; cancelled()
// then gives the last answer put.
class NavigationStartingArgs final
    : public Com<wv::ICoreWebView2NavigationStartingEventArgs, wv::ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, bool user_initiated, UINT64 id)
      : uri_(std::move(uri)), user_initiated_(user_initiated), id_(id) {}
  bool cancelled() const { return cancel_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
  // Not offered: the call fails and leaves the caller's pointer as it was, so a handler must check
  // the result before using it.
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(wv::ICoreWebView2HttpRequestHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

 private:
  std::string uri_;
  bool user_initiated_;
  UINT64 id_;
  // A navigation no handler cancels goes on.
  bool cancel_ = false;
};

// Both forms of the message come from the one text, so they cannot disagree.
class WebMessageArgs final
    : public Com<wv::ICoreWebView2WebMessageReceivedEventArgs, wv::ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::string source, std::string text) : source_(std::move(source)), text_(std::move(text)) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return hand_out(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
  // In WebView2 this call fails for a message that is not a string; a message here is a string in
  // every case, so the failing path is not played.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override { return hand_out(text_, text); }

 private:
  std::string source_;
  std::string text_;
};

// Starts unhandled; handled() tells afterwards whether a handler took the request over. The window
// put is held by reference, so it lives at least as long as these arguments.
class NewWindowArgs final
    : public Com<wv::ICoreWebView2NewWindowRequestedEventArgs, wv::ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::string uri) : uri_(std::move(uri)) {}
  bool handled() const { return handled_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(wv::ICoreWebView2* window) override;
  HRESULT STDMETHODCALLTYPE get_NewWindow(wv::ICoreWebView2** window) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  // With no deferral to take, a handler has to put its answer before it returns.
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(wv::ICoreWebView2WindowFeatures**) override {
    return E_NOTIMPL;
  }

 private:
  std::string uri_;
  ComRef<wv::ICoreWebView2> new_window_;
  bool handled_ = false;
};

// Starts as a GET without content. The put methods change this object alone, so later reads
// through the same request see the new values.
class ResourceRequest final
    : public Com<wv::ICoreWebView2WebResourceRequest, wv::ICoreWebView2WebResourceRequest> {
 public:
  explicit ResourceRequest(std::string uri) : uri_(std::move(uri)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return hand_out(method_, method); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(wv::ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }

 private:
  std::string uri_;
  std::string method_ = "GET";
  ComRef<IStream> content_;
};

// The id under which a response answers that it is one the environment made here.
struct MadeHere {
  // A marker, not an interface with functions: it has to differ from the id of every interface a
  // response could otherwise be asked for, or a foreign object might pass for one of these.
  static constexpr IID iid{0x5c1f3a52, 0x7d0e, 0x4b8e, {0x9a, 0x61, 0x2f, 0x44, 0xc8, 0x1d, 0x90, 0x3b}};
};

// Listing MadeHere among its ids lets ResourceRequestedArgs::put_Response recognise this class and
// reach its plain accessors. The headers are kept as the text given to the constructor: headers()
// returns it, while get_Headers gives no object for it.
class Response final
    : public Com<wv::ICoreWebView2WebResourceResponse, wv::ICoreWebView2WebResourceResponse, MadeHere> {
 public:
  // The content may be null, for a response without a body; content() then gives an empty string.
  Response(IStream* content, int status, std::string reason, std::string headers)
      : content_(content), status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {}
  int status() const { return status_; }
  const std::string& headers() const { return headers_; }
  // The content's bytes, read from its start.
  std::string content() const;

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(wv::ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return hand_out(reason_, reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

 private:
  // A reference to the caller's stream, not a copy of its bytes: what is written to the stream
  // later shows in content(), and reading here moves the caller's position too.
  ComRef<IStream> content_;
  int status_;
  std::string reason_;
  std::string headers_;
};

// Carries one request to a handler and the handler's response back. The request object is made
// along with the arguments, so get_Request has one to give from the start. The pointer response()
// returns is borrowed: it holds only while these arguments live and no other response is put.
class ResourceRequestedArgs final : public Com<wv::ICoreWebView2WebResourceRequestedEventArgs,
                                               wv::ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(std::string uri, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : request_(make<ResourceRequest>(std::move(uri))), context_(context) {}
  // The response a handler put, or none.
  Response* response() const { return response_; }

  HRESULT STDMETHODCALLTYPE get_Request(wv::ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE get_Response(wv::ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(wv::ICoreWebView2WebResourceResponse* response) override;
  // The response must be put while the handler runs, since no deferral can be taken to put it
  // later.
  HRESULT STDMETHODCALLTYPE GetDeferral(wv::ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

 private:
  ComRef<ResourceRequest> request_;
  // Owns the response. response_ points at the same object without a reference of its own, so
  // put_Response must change the two together.
  ComRef<wv::ICoreWebView2WebResourceResponse> response_ref_;
  Response* response_ = nullptr;  // response_ref_ when it is one of ours
  wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

}  // namespace orvanta::shell::stand_in
