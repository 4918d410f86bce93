#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "log_setup.hpp"
#include "make_folders.hpp"
#include "platform/host_fs.hpp"
#include "platform/wide_text_windows.hpp"
#include "terminal_pipe.hpp"

namespace orvanta::shell {

namespace {

// The handle of agent.log, kept open until the process ends; null without a log file.
std::atomic<HANDLE> log_file{nullptr};

// Lines to a handle, one write per line, under a lock so that lines of different threads never
// mix. A console takes UTF-16 (its code page may be anything); a file or a pipe takes the UTF-8
// bytes.
class HandleSink : public log::Sink {
 public:
  HandleSink(HANDLE handle, bool console) : handle_(handle), console_(console) {}

  void write_line(std::string_view line) override {
    std::string whole(line);
    whole.push_back('\n');
    const std::lock_guard<std::mutex> guard(lock_);
    if (console_) {
      const std::wstring wide = platform::wide_from_utf8(whole);
      DWORD written = 0;
      ::WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
      return;
    }
    std::string_view rest = whole;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!::WriteFile(handle_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
          written == 0) {
        return;  // a log that cannot be written drops the line
      }
      rest.remove_prefix(written);
    }
  }

 private:
  HANDLE handle_;
  bool console_;
  std::mutex lock_;
};

// The name of the pipe behind `handle`, as the file system gives it.
std::string pipe_name(HANDLE handle) {
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 1024 * sizeof(WCHAR));
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
    return {};
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return platform::utf8_from_wide(std::wstring_view(info->FileName, info->FileNameLength / sizeof(WCHAR)));
}

enum class ErrorStream { None, Console, TerminalPipe, Other };

// What the standard error stream is: a console, the pipe of an MSYS or Cygwin terminal, or
// something else (a file, another pipe, nothing at all: started from the Start menu or at sign-in).
ErrorStream error_stream(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ErrorStream::None;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      return ::GetConsoleMode(handle, &mode) ? ErrorStream::Console : ErrorStream::Other;
    }
    case FILE_TYPE_PIPE:
      return names_terminal_pipe(pipe_name(handle)) ? ErrorStream::TerminalPipe : ErrorStream::Other;
    default: return ErrorStream::Other;
  }
}

}  // namespace

void setup_logging(const std::string& state_dir) {
  const HANDLE error_handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (const ErrorStream kind = error_stream(error_handle);
      kind == ErrorStream::Console || kind == ErrorStream::TerminalPipe) {
    log::set_sink(std::make_shared<HandleSink>(error_handle, kind == ErrorStream::Console));
    return;
  }
  (void)make_folders(state_dir);  // a failure shows as the log file's own failure below
  const std::string path = platform::join_path(state_dir, kLogFileName);
  // Emptied when it exists; readable by others meanwhile (a viewer may follow it); not inherited.
  const HANDLE file = ::CreateFileW(platform::wide_from_utf8(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    log::set_sink(nullptr);
    return;
  }
  log_file.store(file);
  log::set_sink(std::make_shared<HandleSink>(file, false));
}

void flush_log() {
  const HANDLE file = log_file.load();
  if (file != nullptr) ::FlushFileBuffers(file);
}

}  // namespace orvanta::shell
