// Showing a folder in the desktop's file manager.
#pragma once

#include <string>

#include "base/result.hpp"

namespace orvanta::shell {

// Starts the desktop's file manager on `folder` as a program, never through a shell, with the
// folder as its one argument, and does not wait for it: on Windows File Explorer, explorer.exe in
// the Windows folder (`SystemRoot`, else C:\Windows); elsewhere xdg-open, found along PATH.
// Gives the system's error text when it cannot be started.
Status<> open_in_file_manager(const std::string& folder);

}  // namespace orvanta::shell
