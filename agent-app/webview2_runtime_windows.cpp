#include "webview2_runtime_windows.hpp"

#include <windows.h>

#include <mutex>
#include <optional>
#include <string_view>

#include "base/environment.hpp"
#include "base/wide_text_windows.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {
namespace {

using webview2::WebView2RuntimeKind;

// The stable channel's entry of the Evergreen runtime, whose value "EBWebView" is the folder of
// the version installed.
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kFolderValue[] = L"EBWebView";
constexpr wchar_t kLibraryInFolder[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

struct Found {
  std::wstring library;
  WebView2RuntimeKind kind;
};

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The library inside a runtime's folder, when it is there.
std::optional<std::wstring> library_in(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty()) return std::nullopt;
  std::wstring library = folder + L'\\' + kLibraryInFolder;
  if (!is_file(library)) return std::nullopt;
  return library;
}

// A folder given neither from a drive nor from a root (such as "runtime") is the program's own
// folder's, as the loaders take it.
bool is_relative(std::wstring_view path) {
  const bool rooted = !path.empty() && (path[0] == L'\\' || path[0] == L'/');
  const bool drive = path.size() >= 2 && path[1] == L':';
  return !rooted && !drive;
}

// The folder of the program's own file, ending in a separator; empty when it cannot be had.
std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 6; ++attempt) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      const std::size_t slash = path.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    path.resize(path.size() * 2);
  }
  return {};
}

// The fixed-version runtime that WEBVIEW2_BROWSER_EXECUTABLE_FOLDER points at.
std::optional<std::wstring> fixed_version_library() {
  const std::optional<std::string> variable = environment_variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  if (!variable || variable->empty()) return std::nullopt;
  std::wstring folder = wide_from_utf8(*variable);
  if (is_relative(folder)) folder = program_folder() + folder;
  return library_in(folder);
}

// A text value of the runtime's entry, read in one view of the registry; nothing when it is not
// there or is not text.
std::optional<std::wstring> entry_folder(HKEY root, DWORD view) {
  const DWORD flags = RRF_RT_REG_SZ | view;
  DWORD size = 0;
  if (::RegGetValueW(root, kClientStateKey, kFolderValue, flags, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD text_size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS read =
        ::RegGetValueW(root, kClientStateKey, kFolderValue, flags, nullptr, text.data(), &text_size);
    if (read == ERROR_MORE_DATA) {  // written again meanwhile, longer
      size = text_size;
      continue;
    }
    if (read != ERROR_SUCCESS) return std::nullopt;
    text.resize(text_size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
  return std::nullopt;
}

std::optional<std::wstring> evergreen_library() {
  struct View {
    HKEY root;
    DWORD flag;
  };
  const View views[] = {
      {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6464KEY},
      {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY},
      {HKEY_CURRENT_USER, 0},
  };
  for (const View& view : views) {
    if (std::optional<std::wstring> folder = entry_folder(view.root, view.flag)) {
      if (std::optional<std::wstring> library = library_in(*folder)) return library;
    }
  }
  return std::nullopt;
}

Result<Found> locate() {
  if (std::optional<std::wstring> library = fixed_version_library()) {
    return Found{std::move(*library), webview2::kRuntimeFixedVersion};
  }
  if (std::optional<std::wstring> library = evergreen_library()) {
    return Found{std::move(*library), webview2::kRuntimeEvergreen};
  }
  return fail(kWebView2NotInstalled);
}

std::string library_error(const std::wstring& library, std::string_view what, int code) {
  return "The WebView2 runtime's library " + utf8_from_wide(library) + " " + std::string(what) + ": " +
         platform::os_error_text(code);
}

struct LoadedRuntime {
  std::wstring library;
  WebView2RuntimeKind kind;
  webview2::CreateWebViewEnvironmentWithOptionsInternal create;
};

// The runtime's library, loaded on first use and kept for the process's life (the environments
// made from it live as long). A failed load is tried again on the next call.
Result<LoadedRuntime> loaded_runtime() {
  static std::mutex mutex;
  static std::optional<LoadedRuntime> loaded;
  const std::lock_guard lock(mutex);
  if (loaded) return *loaded;
  ASSIGN_OR_RETURN(Found found, locate());
  HMODULE module = ::LoadLibraryW(found.library.c_str());
  if (module == nullptr) {
    return fail(library_error(found.library, "could not be loaded", static_cast<int>(::GetLastError())));
  }
  const FARPROC entry = ::GetProcAddress(module, webview2::kCreateEnvironmentExport);
  if (entry == nullptr) {
    const int code = static_cast<int>(::GetLastError());
    ::FreeLibrary(module);
    return fail(
        library_error(found.library, std::string("has no ") + webview2::kCreateEnvironmentExport, code));
  }
  // Through the generic function type, which GCC lets any function pointer be cast to and from.
  const auto create = reinterpret_cast<webview2::CreateWebViewEnvironmentWithOptionsInternal>(
      reinterpret_cast<void (*)()>(entry));
  loaded = LoadedRuntime{std::move(found.library), found.kind, create};
  return *loaded;
}

}  // namespace

Result<std::wstring> find_webview2_runtime() {
  ASSIGN_OR_RETURN(Found found, locate());
  return std::move(found.library);
}

Status<> create_webview2_environment(
    const std::wstring& user_data_folder,
    ComRef<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> completed) {
  if (!completed) return fail("No handler was given for the WebView2 environment.");
  ASSIGN_OR_RETURN(const LoadedRuntime runtime, loaded_runtime());
  // The public loaders pass true as the first argument; no options are given.
  const HRESULT result =
      runtime.create(true, runtime.kind, user_data_folder.c_str(), nullptr, completed.get());
  if (FAILED(result)) {
    return fail(library_error(runtime.library, "did not start an environment", static_cast<int>(result)));
  }
  return done;
}

}  // namespace orvanta::shell
