// Showing a folder in the desktop's file manager.
#pragma once

#include <string>

#include "base/result.hpp"

namespace orvanta::shell {

// Starts `opener` (found along PATH; "xdg-open" on this desktop) as a program, never through a
// shell, with the folder as its one argument, and does not wait for it. Gives the system's error
// text when it cannot be started.
Status<> open_in_file_manager(const std::string& folder, const std::string& opener = "xdg-open");

}  // namespace orvanta::shell
