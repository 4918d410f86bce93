#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include "base/wide_text_windows.hpp"
#include "startup_paths.hpp"

namespace orvanta::shell {

namespace {

// UTF-16 to UTF-8, except that an unpaired surrogate is kept in the generalised form (three bytes
// as if it were a code point), which no UTF-8 check accepts.
std::string generalised_utf8(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size() * 3);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t code = wide[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
      ++i;
    }
    if (code < 0x80) {
      bytes.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return bytes;
}

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = wide_from_utf8(name);
  std::wstring value(128, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length =
        ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // An empty value is a value; a missing variable is none.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return generalised_utf8(value);
    }
    value.resize(length);  // the size asked for, with room for the terminating null
  }
}

// A known folder of this account, as Windows gives it.
std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT got = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::string> folder;
  if (SUCCEEDED(got) && path != nullptr && path[0] != L'\0') folder = utf8_from_wide(path);
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace

EnvLookup process_environment() { return environment_variable; }

std::optional<AccountFolders> account_folders(const EnvLookup& env) {
  std::optional<std::string> home = known_folder(FOLDERID_Profile);
  if (!home) return std::nullopt;
  const std::optional<std::string> known_local_data = known_folder(FOLDERID_LocalAppData);
  std::string local_data = windows::local_data_folder(known_local_data, *home);
  std::vector<std::string> extra = windows::extra_search_folders(env, known_local_data, *home);
  return AccountFolders{std::move(*home), std::move(local_data), std::move(extra)};
}

}  // namespace orvanta::shell
