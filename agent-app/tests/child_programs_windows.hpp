// Starting real programs in the shell's tests on Windows: a program with a changed environment
// and pipes to its standard streams, reading its lines, and waiting for its end, each with a time
// limit.
#pragma once

#include <windows.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "platform/unique_handle_windows.hpp"

namespace orvanta::shell::testing {

using namespace std::chrono_literals;

// Environment changes: a value sets the variable, nothing removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

using platform::UniqueHandle;

class ChildProgram {
 public:
  // Starts `argv` with pipes for its standard input and output; its standard error goes to a
  // pipe too, unless `stderr_handle` names an inheritable handle to give it instead. Its windows
  // go to the desktop named `desktop` (of this window station), when one is named.
  ChildProgram(const std::vector<std::string>& argv, const EnvChanges& changes,
               HANDLE stderr_handle = nullptr, std::wstring desktop = {}) {
    std::wstring command_line;
    for (const std::string& arg : argv) {
      if (!command_line.empty()) command_line += L' ';
      command_line += L'"' + wide_from_utf8(arg) + L'"';
    }
    std::wstring environment = environment_block(changes);

    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    HANDLE err_read = nullptr, err_write = nullptr;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&in_read, &in_write, &inherited, 0) ||
        !::CreatePipe(&out_read, &out_write, &inherited, 0) ||
        !::CreatePipe(&err_read, &err_write, &inherited, 0)) {
      return;
    }
    // The test's own ends stay here.
    ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    const UniqueHandle child_in(in_read), child_out(out_write), child_err(err_write);
    stdin_ = UniqueHandle(in_write);
    stdout_ = UniqueHandle(out_read);
    stderr_ = UniqueHandle(err_read);
    if (stderr_handle != nullptr) stderr_.reset();

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!desktop.empty()) startup.lpDesktop = desktop.data();
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = stderr_handle != nullptr ? stderr_handle : err_write;
    PROCESS_INFORMATION started{};
    if (::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr, &startup,
                         &started)) {
      ::CloseHandle(started.hThread);
      process_ = UniqueHandle(started.hProcess);
      pid_ = started.dwProcessId;
    }
  }

  ~ChildProgram() {
    if (process_.get() != nullptr && !wait(0ms)) {
      ::TerminateProcess(process_.get(), 1);
      wait(5s);
    }
  }

  DWORD pid() const { return pid_; }

  // The next line it writes to its standard output (without the line break), or nothing when
  // none comes in time.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const std::size_t end = stdout_buffer_.find('\n'); end != std::string::npos) {
        std::string line = stdout_buffer_.substr(0, end);
        stdout_buffer_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (!read_some(stdout_.get(), stdout_buffer_, deadline)) return std::nullopt;
    }
  }

  // Everything it writes to its standard error until it closes it.
  std::string read_stderr(std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (read_some(stderr_.get(), text, deadline)) {
    }
    return text;
  }

  // Closes its standard input.
  void close_stdin() { stdin_.reset(); }

  // Its exit code, or nothing when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds limit = 20s) {
    if (process_.get() == nullptr) return std::nullopt;
    if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return static_cast<int>(code);
  }

 private:
  static std::wstring environment_block(const EnvChanges& changes) {
    std::map<std::wstring, std::wstring> variables;
    if (LPWCH strings = ::GetEnvironmentStringsW()) {
      for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text = entry;
        const std::size_t equals = text.find(L'=', 1);  // names such as "=C:" start with '='
        if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
      }
      ::FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : changes) {
      const std::wstring wide_name = wide_from_utf8(name);
      if (value)
        variables[wide_name] = wide_from_utf8(*value);
      else
        variables.erase(wide_name);
    }
    std::wstring block;
    for (const auto& [name, value] : variables) {
      block += name + L'=' + value;
      block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
  }

  // Appends what arrives before the deadline; false at the end of the stream or the deadline.
  static bool read_some(HANDLE pipe, std::string& into, std::chrono::steady_clock::time_point deadline) {
    if (pipe == nullptr) return false;
    for (;;) {
      DWORD available = 0;
      if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;  // ended
      if (available > 0) break;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    char buffer[4096];
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) || got == 0) return false;
    into.append(buffer, got);
    return true;
  }

  UniqueHandle process_;
  DWORD pid_ = 0;
  UniqueHandle stdin_;
  UniqueHandle stdout_;
  UniqueHandle stderr_;
  std::string stdout_buffer_;
};

}  // namespace orvanta::shell::testing
