// The WebView2 interfaces this program uses, declared by us: the environment, the controller, the
// web view with its settings, the event arguments and requests the program reads, the handlers it
// implements, and the entry point of the runtime's own library (EmbeddedBrowserWebView.dll). A
// COM interface is its id and the order of its members: each vtable below is exact up to its last
// member, so calls land in the right slot; interfaces that only appear as parameters of members
// the program never calls are named and left incomplete.
//
// Where each id and member order was taken from (two public sources that agree, read and written
// here by hand):
//   S = github.com/smourier/WebView2Aot, WebView2/Generated/WebView2/<interface>.cs (C# generated
//       from the runtime's metadata: the Guid attribute and the members in vtable order);
//   Z = github.com/zzl/go-webview2, wv2/<interface>.go (Go bindings: the IID variable and each
//       member's vtable index);
//   W = github.com/wailsapp/go-webview2, pkg/edge/<interface>.go (Go vtable structs in order).
//   ICoreWebView2Environment                  id S+Z, order S+Z
//   ICoreWebView2Controller                   id S+Z, order S+Z (+W)
//   ICoreWebView2Controller2                  id S+Z (+W), order S+Z (slots 26, 27) (+W)
//   ICoreWebView2                             id S+Z, order S+W (all 58), Z through slot 57
//   ICoreWebView2Settings                     id S+Z, order S+Z
//   ICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2NavigationStartingEventArgs,
//   ICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2WebResourceRequestedEventArgs,
//   ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceResponse, ICoreWebView2Deferral
//                                             id S+Z, order S+Z
//   the eight handlers (one member, Invoke)   id S+Z
// Disagreements found: github.com/jchv/webview2-in-mingw WebView2.h is a pre-release header whose
// ids all differ (ICoreWebView2 189B8AAF-..., ICoreWebView2Controller 7CCC5C7F-...,
// ICoreWebView2Environment DA66D884-..., ICoreWebView2Deferral A7ED8BF0-..., the handlers too); its
// member orders match. A Python ctypes copy gives ICoreWebView2ExecuteScriptCompletedHandler as
// 49511172-CC67-4BCA-99A1-4BCCE1F8B0D4; S and Z both give 49511172-cc67-4bca-9923-137112f4c4cc. A
// published proposal of a later API gives 76eceacb-... to ICoreWebView2_2; S and Z give it to
// ICoreWebView2. The released ids of S and Z are the ones kept.
//
// The entry point of EmbeddedBrowserWebView.dll is not documented; its signature and the two kinds
// of runtime are the ones both github.com/jchv/OpenWebView2Loader (Source/WebView2Loader.cpp) and
// github.com/webview/webview (core/include/webview/detail/backends/webview2/loader.hh) give.
#pragma once

#include <oaidl.h>
#include <objidl.h>
#include <windows.h>

#include <cstdint>

namespace orvanta::shell::webview2 {

// The token an add_ member returns and its remove_ member takes back.
struct EventRegistrationToken {
  // The value is opaque: keep it exactly as the add_ call wrote it, and give it back to the
  // remove_ member of the same event on the same object.
  std::int64_t value;
};

// A colour with alpha; alpha 0 is a transparent background.
struct COREWEBVIEW2_COLOR {
  // The order of the four bytes is part of the interface, since the struct is passed by value.
  // Alpha comes first, unlike in a GDI COLORREF, whose lowest byte is red, so the one cannot be
  // copied over the other: opaque red is {255, 255, 0, 0} here.
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// The fixed underlying type makes the argument a 32-bit int, and the written numbers are what
// crosses the interface. Renumbering one would change the request without a compile error.
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int {
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0,
  COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG = 1,
};

// The values serve two ways: as the filter given to AddWebResourceRequestedFilter and as the kind
// that get_ResourceContext reports for one request. ALL belongs to the filter, where it matches
// each kind; a request for a picture reports 3.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// Says how focus enters the page when the host calls MoveFocus: NEXT enters as the Tab key does,
// going forward, and PREVIOUS as Shift+Tab does, going backward. PROGRAMMATIC is for focus set by
// code, with no direction.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// A COM object goes when its last reference is released, never through delete on an interface:
// the interfaces have protected destructors that are not virtual (a virtual one would add a slot).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Interfaces that only appear as parameters of members the program never calls.
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
// A pointer to an incomplete type has a known size, so the signatures that name these types, and
// with them the slots, are right without a definition. Before the program can implement or call
// one of them, it has to be defined with its id and its members in vtable order.
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2ZoomFactorChangedEventHandler;

// Declared below, used before.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceResponse;

// An id is written as one 32-bit number, two 16-bit numbers and eight bytes, in the order of its
// text form. A wrong digit still compiles and shows only at run time, when QueryInterface does not
// know the id.
inline constexpr IID kIID_ICoreWebView2Deferral{
    0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
// Lets an event handler return before it has decided: the runtime holds the event open until
// Complete is called. Each deferral taken therefore needs its Complete on every path, failures
// included, or the request behind it stays pending.
struct ICoreWebView2Deferral : IUnknown {
  // Each interface defined in this header gives its id under this same name, so a template can ask
  // the type for it. A static member takes no vtable slot, and the reference can be constexpr
  // because the id it binds to has static storage.
  static constexpr const IID& iid = kIID_ICoreWebView2Deferral;
  // This is slot 3, as is the first member of each interface here that derives directly from
  // IUnknown, whose QueryInterface, AddRef and Release take slots 0 to 2. The calling convention
  // has to match the runtime's as well as the order.
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;

 protected:
  ~ICoreWebView2Deferral() = default;
};

inline constexpr IID kIID_ICoreWebView2WebResourceRequest{
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2WebResourceRequest;
  // A string returned through LPWSTR* is allocated for the caller, who frees it with
  // CoTaskMemFree; this holds for the other string getters below too. The LPCWSTR given to a put_
  // member remains the caller's.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  // A request without a body, such as a plain GET, gives a null stream, so a success code alone
  // does not mean that there is something to read.
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;

 protected:
  ~ICoreWebView2WebResourceRequest() = default;
};

inline constexpr IID kIID_ICoreWebView2WebResourceResponse{
    0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
// Made by ICoreWebView2Environment::CreateWebResourceResponse and handed over through put_Response
// of the event arguments. The put_ members here can still change it between those two steps.
struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2WebResourceResponse;
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* statusCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int statusCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reasonPhrase) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reasonPhrase) = 0;

 protected:
  ~ICoreWebView2WebResourceResponse() = default;
};

inline constexpr IID kIID_ICoreWebView2WebResourceRequestedEventArgs{
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
// Reaches the program through the Invoke of ICoreWebView2WebResourceRequestedEventHandler. The
// handler looks at the request and may set a response, which then answers it; with none set, the
// request goes on as it would have without the handler.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2WebResourceRequestedEventArgs;
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  // Gives null as long as no response has been set, so the pointer needs a check of its own.
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  // Needed when the response cannot be ready before Invoke returns. Take the deferral inside
  // Invoke, set the response later, then call Complete; the other order would let the request go
  // on without the response.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;

 protected:
  ~ICoreWebView2WebResourceRequestedEventArgs() = default;
};

inline constexpr IID kIID_ICoreWebView2WebMessageReceivedEventArgs{
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2WebMessageReceivedEventArgs;
  // The address of the document that posted the message. It tells messages of the program's own
  // page from those of another page shown in the same view.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // Works for each kind of message, since it gives the posted value as JSON text. A posted string
  // therefore comes with its quotes: posting ok gives the four characters "ok".
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* webMessageAsJson) = 0;
  // Fails, rather than converting, when the page posted something other than a string. A posted
  // object has to be read through get_WebMessageAsJson.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;

 protected:
  ~ICoreWebView2WebMessageReceivedEventArgs() = default;
};

inline constexpr IID kIID_ICoreWebView2NavigationStartingEventArgs{
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
// Serves both add_NavigationStarting and add_FrameNavigationStarting, whose handlers have the same
// type, so the arguments alone do not say whether the page or a frame inside it is navigating.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2NavigationStartingEventArgs;
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  // A redirect raises the event again for the new address under the same navigation id. A check of
  // the address made on the first event therefore does not cover where the navigation ends up.
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** requestHeaders) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // TRUE stops the navigation and leaves the present page in place. These arguments have no
  // GetDeferral, so the decision has to be made before Invoke returns.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;

 protected:
  ~ICoreWebView2NavigationStartingEventArgs() = default;
};

inline constexpr IID kIID_ICoreWebView2NewWindowRequestedEventArgs{
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2NewWindowRequestedEventArgs;
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // Here put_ stands before get_, the reverse of the other properties: put_NewWindow is slot 4 and
  // get_NewWindow slot 5, and put_Handled and get_Handled follow as 6 and 7. Sorting them into the
  // usual order would make each call run its neighbour.
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;
  // TRUE with no view given to put_NewWindow means that no window opens, which suits a handler
  // that deals with the address itself. Left FALSE, the runtime opens a window of its own.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  // Allows the view for put_NewWindow to be made after Invoke returns, which is needed because a
  // controller is created asynchronously. Complete comes after put_NewWindow and put_Handled.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;

 protected:
  ~ICoreWebView2NewWindowRequestedEventArgs() = default;
};

// The handlers the program implements (see make_handler in com_windows.hpp).

inline constexpr IID kIID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// The runtime calls Invoke and the program implements it. Look at errorCode first, since a failure
// brings no environment. The pointer is only lent for the call, so an implementation that keeps
// the environment has to AddRef it.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode,
                                           ICoreWebView2Environment* createdEnvironment) = 0;

 protected:
  ~ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler() = default;
};

inline constexpr IID kIID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// Receives the result of CreateCoreWebView2Controller. The controller is the object to hold on to:
// the view is reached through its get_CoreWebView2 and is closed together with it.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;

 protected:
  ~ICoreWebView2CreateCoreWebView2ControllerCompletedHandler() = default;
};

inline constexpr IID kIID_ICoreWebView2WebMessageReceivedEventHandler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
// Registered through add_WebMessageReceived and called when the page posts a message to the host
// through window.chrome.webview. It stays silent while get_IsWebMessageEnabled gives FALSE.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2WebMessageReceivedEventHandler;
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;

 protected:
  ~ICoreWebView2WebMessageReceivedEventHandler() = default;
};

inline constexpr IID kIID_ICoreWebView2NavigationStartingEventHandler{
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
// One implementation can be registered twice, with add_NavigationStarting for the page and
// add_FrameNavigationStarting for frames inside it. A rule about allowed addresses that should
// hold for both needs both registrations, and each gives a token of its own.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2NavigationStartingEventHandler;
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;

 protected:
  ~ICoreWebView2NavigationStartingEventHandler() = default;
};

inline constexpr IID kIID_ICoreWebView2NewWindowRequestedEventHandler{
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2NewWindowRequestedEventHandler;
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;

 protected:
  ~ICoreWebView2NewWindowRequestedEventHandler() = default;
};

inline constexpr IID kIID_ICoreWebView2WebResourceRequestedEventHandler{
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
// Being registered is not enough to be called: a request also has to match a filter set with
// AddWebResourceRequestedFilter.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2WebResourceRequestedEventHandler;
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;

 protected:
  ~ICoreWebView2WebResourceRequestedEventHandler() = default;
};

inline constexpr IID kIID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler{
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
// Reports when the added script is in place, so a navigation that relies on the script should
// start after this call. The id is what RemoveScriptToExecuteOnDocumentCreated takes; the string
// is lent for the call and has to be copied to be kept.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;

 protected:
  ~ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler() = default;
};

// Shows how the text form maps to the initializer: 49511172-cc67-4bca-9923-137112f4c4cc gives its
// first three groups as numbers, and its last two, 9923 and 137112f4c4cc, as the eight bytes 0x99,
// 0x23, 0x13 and so on to 0xcc.
inline constexpr IID kIID_ICoreWebView2ExecuteScriptCompletedHandler{
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2ExecuteScriptCompletedHandler;
  // The result is JSON text, so a string comes quoted, and a script without a value gives the text
  // null. A script that throws also gives null with a successful errorCode, so success does not
  // prove that it ran to its end.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;

 protected:
  ~ICoreWebView2ExecuteScriptCompletedHandler() = default;
};

inline constexpr IID kIID_ICoreWebView2Settings{
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// Nine get_ and put_ pairs fill slots 3 to 20. A changed setting takes effect with the next
// navigation, so the program's choices belong before its first Navigate; set later, they leave the
// page already shown as it was.
struct ICoreWebView2Settings : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2Settings;
  // BOOL is a 32-bit int. The runtime writes four bytes through this pointer, so the address of a
  // one-byte C++ bool must not be cast to fit.
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
  // FALSE stops the scripts of the page, while scripts that the host passes to ExecuteScript still
  // run.
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;
  // Governs both directions: with FALSE, messages from the page raise no event, and the two
  // PostWebMessage members fail.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0;
  // With FALSE, alert, confirm and prompt show no dialog of the runtime's own; the
  // ScriptDialogOpening event is then the host's way to deal with them.
  virtual HRESULT STDMETHODCALLTYPE
  put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
  // Gates what AddHostObjectToScript offers: with FALSE, page script cannot reach the host's
  // objects.
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
  // Concerns the user's own zooming, such as Ctrl with the mouse wheel. The host can still set the
  // zoom through the controller's put_ZoomFactor.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;

 protected:
  ~ICoreWebView2Settings() = default;
};

inline constexpr IID kIID_ICoreWebView2{
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// The 58 members fill slots 3 to 60 in the order declared. None may be dropped, moved or inserted
// between others, even one the program has no use for: a shifted member still compiles, but the
// call then lands in another function with the wrong arguments.
struct ICoreWebView2 : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2;
  // An interface pointer written through a double pointer comes with a reference that belongs to
  // the caller, who has to release it. The same holds for the other members that return interfaces
  // this way.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // The address needs its scheme; a bare host name is refused as an invalid argument. A success
  // code only means that the navigation was accepted, and how it ended is told by the
  // NavigationCompleted event.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  // Takes at most 2 MB of text, and the resulting document has about:blank as its address, so
  // relative links have nothing to resolve against. Larger pages, or pages with files of their
  // own, need Navigate.
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
  // The view keeps a reference to the handler until the token goes to the remove_ member or the
  // view closes. A handler that itself holds a reference to the view therefore forms a cycle,
  // which one of those two steps has to break.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* eventHandler,
                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* eventHandler,
                                                      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* eventHandler,
                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
      ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
      ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  // The script runs in each document created afterwards, child frames included, before the
  // document's own scripts. It is registered asynchronously, and the handler receives the id
  // needed to remove it.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // Returns before the script has run; the outcome arrives later through the handler. The script
  // acts once, on the present document, and its effects go when that document is replaced, unlike
  // those of a script added for document creation.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat,
                                                   IStream* imageStream,
                                                   ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // The text has to be valid JSON, and the page receives the parsed value, whereas
  // PostWebMessageAsString delivers the text untouched. The text {"a":1} arrives as an object
  // through the first and as a string of seven characters through the second.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
  // A checkpoint when comparing the order with another listing: this is slot 34, and its remove_
  // member slot 35.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                             ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
      LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // Another checkpoint: slot 44. A difference found here but not at add_WebMessageReceived lies
  // among the members between the two.
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
      ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  // Makes the object reachable from page script as window.chrome.webview.hostObjects followed by
  // the name. VARIANT is the COM Automation type that carries the object, and it comes from
  // oaidl.h.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // Without a matching filter no request raises WebResourceRequested, so this call is needed
  // beside add_WebResourceRequested. In the uri, * stands for any run of characters and ? for a
  // single one.
  virtual HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  // Takes the same uri and context that the filter was added with. A filter added twice has to be
  // removed twice.
  virtual HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  // A page that calls window.close only asks for it: the host decides whether to close its own
  // window. This pair takes slots 59 and 60, the end of the vtable; later members belong to
  // derived interfaces with ids of their own.
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
      ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;

 protected:
  ~ICoreWebView2() = default;
};

inline constexpr IID kIID_ICoreWebView2Controller{
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// The view as its parent window deals with it: place, size, zoom, focus and visibility, while the
// web content is behind get_CoreWebView2. Its members fill slots 3 to 25, and
// ICoreWebView2Controller2 continues from there, so a member added here would shift that interface
// too.
struct ICoreWebView2Controller : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2Controller;
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;
  // Does not follow the parent window: when the parent is hidden or minimised, the host has to
  // pass FALSE itself if the page is to count as hidden.
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // The rectangle is in the parent's client coordinates and does not follow the parent's size. The
  // host sets it again after each resize: a client area of 800 by 600 that the view should fill
  // needs {0, 0, 800, 600}.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;
  // A factor, not a percentage: 1.0 is normal size and 1.5 shows the page at 150 percent.
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(
      ICoreWebView2ZoomFactorChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  // Applies both values in one step. Setting them one after the other can lay the page out once
  // with the new size and the old zoom.
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(
      ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                                 EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                                  EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;
  // For the host to call when the parent window moves. The bounds are relative to the parent and
  // stay the same then, so without this call popups of the page, such as an open list, can appear
  // at the old place on the screen.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Shuts the view down at once instead of waiting for the last reference to go. Members of the
  // view fail afterwards, so it has to come after the last use of the view.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // The way from the controller to the web view: settings, events and navigation all start with
  // the pointer obtained here.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;

 protected:
  ~ICoreWebView2Controller() = default;
};

inline constexpr IID kIID_ICoreWebView2Controller2{
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
// Deriving from ICoreWebView2Controller puts slots 3 to 25 first, so the two members here become
// 26 and 27. The creation handler delivers the base interface; this one has to be asked for with
// QueryInterface, which fails on a runtime that lacks it. A plain cast would skip that check and
// could call past the end of the vtable.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  // Hides the id inherited from the base. Without this line the type would answer with the base
  // interface's id, and a query made through it would not test for slots 26 and 27.
  static constexpr const IID& iid = kIID_ICoreWebView2Controller2;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* backgroundColor) = 0;
  // Alpha may be 0 or 255 and nothing between: {0, 0, 0, 0} lets the parent window show through,
  // {255, 255, 255, 255} is opaque white, and an alpha of 128 is refused.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR backgroundColor) = 0;

 protected:
  ~ICoreWebView2Controller2() = default;
};

inline constexpr IID kIID_ICoreWebView2Environment{
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// Arrives through the completed handler passed to the library's entry point, and is the source of
// both controllers and responses. Its members here are slots 3 and 4; another one can only be
// appended after them, in the runtime's order.
struct ICoreWebView2Environment : IUnknown {
  static constexpr const IID& iid = kIID_ICoreWebView2Environment;
  // Returns before the controller exists. The handler is called later on the same thread through
  // its message loop, so a thread that blocks while waiting for the result would wait forever.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // The headers are one raw text, its lines parted by CR LF, and a null content gives a response
  // without a body. The new response has no effect until it is given to put_Response.
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;

 protected:
  ~ICoreWebView2Environment() = default;
};

#pragma GCC diagnostic pop

// The runtime library's export that makes an environment. Its arguments: a flag that the loaders
// always pass as true, the kind of runtime the library was found in, the user data folder, the
// environment options (may be null) and the handler that receives the environment.
inline constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";
// The value has to fit the way the library was found, which is why locate in
// webview2_runtime_windows.cpp returns the kind together with the path. It goes to the entry point
// as a plain int, so the numbers are part of the call.
enum WebView2RuntimeKind : int {
  kRuntimeEvergreen = 0,     // found through the installed runtime's registry entries
  kRuntimeFixedVersion = 1,  // a fixed-version runtime folder the program was pointed at
};
using CreateWebViewEnvironmentWithOptionsInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool loaderFlag, WebView2RuntimeKind runtimeKind, LPCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

}  // namespace orvanta::shell::webview2
