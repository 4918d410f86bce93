// The async runtime's headers (through program_runner.hpp) bring Winsock 2 and must come before
// windows.h, which would bring the older Winsock.
#include "programs/program_runner.hpp"
// After it:
#include <windows.h>

#include "base/error_text_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "file_manager.hpp"
#include "platform/host_fs.hpp"
#include "startup_paths.hpp"

namespace orvanta::shell {

namespace {

constexpr std::string_view kDefaultWindowsFolder = "C:\\Windows";

}  // namespace

Status<> open_in_file_manager(const std::string& folder) {
  const std::string windows_folder =
      process_environment()("SystemRoot").value_or(std::string(kDefaultWindowsFolder));
  const std::string explorer = platform::join_path(windows_folder, "explorer.exe");
  const std::wstring program = wide_from_utf8(explorer);
  // The C runtime's quoting: the folder in double quotes when it holds a blank or a tab.
  std::wstring command_line = wide_from_utf8(programs::windows_command_line(explorer, {folder}));
  // An ordinary child: no creation flags, nothing redirected, no handle inherited.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
    return fail(last_error_text());
  }
  // Not waited for.
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return done;
}

}  // namespace orvanta::shell
