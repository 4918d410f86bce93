// An environment variable of the test process set (or removed) for one test, and put back after.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace orvanta::shell::testing {

class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::optional<std::wstring>& value) : name_(name) {
    std::wstring buffer(32768, L'\0');
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) before_ = buffer.substr(0, length);
    ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_, before_ ? before_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> before_;
};

}  // namespace orvanta::shell::testing
