#include <windows.h>

#include <optional>

#include "autostart.hpp"
#include "base/error_text_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "platform/host_fs.hpp"
#include "run_key.hpp"

namespace orvanta::shell {

namespace {

std::string error_text(LSTATUS status) { return platform::os_error_text(static_cast<int>(status)); }

const std::wstring& key_path() {
  static const std::wstring path = wide_from_utf8(run_key::kKeyPath);
  return path;
}

const std::wstring& value_name() {
  static const std::wstring name = wide_from_utf8(run_key::kValueName);
  return name;
}

// An open registry key, closed when its owner goes away.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

run_key::ValueKind kind_of(DWORD type) {
  switch (type) {
    case REG_SZ: return run_key::ValueKind::Text;
    case REG_EXPAND_SZ: return run_key::ValueKind::ExpandableText;
    default: return run_key::ValueKind::Other;
  }
}

// The value as the key holds it, or nothing when it is not there. Text that cannot be read as
// text counts as another kind.
std::optional<run_key::Value> read_value(HKEY key) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (::RegGetValueW(key, nullptr, value_name().c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  run_key::Value value{kind_of(type), {}};
  if (value.kind == run_key::ValueKind::Other) return value;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    DWORD data_size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    const LSTATUS read =
        ::RegGetValueW(key, nullptr, value_name().c_str(),
                       RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, data.data(), &data_size);
    if (read == ERROR_MORE_DATA) {  // written again meanwhile, larger
      size = data_size;
      continue;
    }
    if (read != ERROR_SUCCESS) break;
    data.resize(data_size / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    value.data = utf8_from_wide(data);
    return value;
  }
  value.kind = run_key::ValueKind::Other;
  return value;
}

std::optional<run_key::Value> current_value() {
  Key key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_path().c_str(), 0, KEY_QUERY_VALUE, key.out()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return read_value(key.get());
}

}  // namespace

bool autostart_enabled(const EnvLookup& /*env*/) { return run_key::counts_as_on(current_value()); }

Status<> apply_autostart(const EnvLookup& /*env*/, bool on) {
  if (on) {
    Result<std::string> program = running_program_path();
    if (!program) return fail(std::string(kAutostartOnFailure) + program.error());
    Key key;
    if (const LSTATUS opened =
            ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path().c_str(), 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.out(), nullptr);
        opened != ERROR_SUCCESS) {
      return fail(std::string(kAutostartOnFailure) + error_text(opened));
    }
    const std::wstring data = wide_from_utf8(run_key::value_data(*program));
    if (const LSTATUS written = ::RegSetValueExW(key.get(), value_name().c_str(), 0, REG_SZ,
                                                 reinterpret_cast<const BYTE*>(data.c_str()),
                                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        written != ERROR_SUCCESS) {
      return fail(std::string(kAutostartOnFailure) + error_text(written));
    }
    return done;
  }
  if (run_key::off_step(current_value()) == run_key::OffStep::Nothing) return done;
  Key key;
  if (const LSTATUS opened =
          ::RegOpenKeyExW(HKEY_CURRENT_USER, key_path().c_str(), 0, KEY_SET_VALUE, key.out());
      opened != ERROR_SUCCESS) {
    return fail(std::string(kAutostartOffFailure) + error_text(opened));
  }
  if (const LSTATUS deleted = ::RegDeleteValueW(key.get(), value_name().c_str()); deleted != ERROR_SUCCESS) {
    return fail(std::string(kAutostartOffFailure) + error_text(deleted));
  }
  return done;
}

Result<std::string> running_program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail(last_error_text());
    if (length < path.size()) {
      path.resize(length);
      return utf8_from_wide(path);
    }
    if (path.size() >= 32768) return fail(platform::os_error_text(ERROR_INSUFFICIENT_BUFFER));
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
}

}  // namespace orvanta::shell
