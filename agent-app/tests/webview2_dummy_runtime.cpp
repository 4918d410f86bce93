// A dummy of the WebView2 runtime's library for the look-up's tests: its one export answers the
// environment's handler at once with an error that carries the kind of runtime it was called
// with, and keeps the user data folder it was given in the variable WEBVIEW2_DUMMY_USER_DATA of
// the calling process. A user data folder named "refuse" is refused with E_ACCESSDENIED.
#include <windows.h>

#include <cwchar>

#include "webview2_windows.hpp"

namespace webview2 = orvanta::shell::webview2;

// The error the handler receives: FACILITY_ITF, code 0x200 plus the kind of runtime.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool /*loaderFlag*/, webview2::WebView2RuntimeKind kind, LPCWSTR user_data_folder, IUnknown* /*options*/,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr || user_data_folder == nullptr) return E_POINTER;
  if (std::wcscmp(user_data_folder, L"refuse") == 0) return E_ACCESSDENIED;
  ::SetEnvironmentVariableW(L"WEBVIEW2_DUMMY_USER_DATA", user_data_folder);
  handler->Invoke(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x200 + static_cast<unsigned>(kind)), nullptr);
  return S_OK;
}
