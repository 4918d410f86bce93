#include <windows.h>

#include <string>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "log_setup.hpp"
#include "terminal_pipe.hpp"

namespace orvanta::shell {

namespace {

// The name of the pipe behind `handle`, as the file system gives it.
std::string pipe_name(HANDLE handle) {
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 1024 * sizeof(WCHAR));
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
    return {};
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return utf8_from_wide(std::wstring_view(info->FileName, info->FileNameLength / sizeof(WCHAR)));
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

// A console, or the pipe of an MSYS or Cygwin terminal, which stands for one.
bool error_stream_is_terminal() {
  const ErrorStream kind = error_stream(::GetStdHandle(STD_ERROR_HANDLE));
  return kind == ErrorStream::Console || kind == ErrorStream::TerminalPipe;
}

}  // namespace orvanta::shell
