// How the Windows program ends when it cannot start: the line on the standard error stream and,
// since a program without a console has no visible error stream, the same text in a message box.
#pragma once

#include <string>

namespace orvanta::shell {

// Writes "Orvanta Agent could not start: <error>" to the standard error stream, shows it in a
// message box titled "Orvanta Agent" until the person dismisses it, and ends the process with
// exit code 101.
[[noreturn]] void end_with_start_failure(const std::string& error);

}  // namespace orvanta::shell
