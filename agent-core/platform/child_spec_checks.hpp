// What every backend of child_process checks before it starts anything.
#pragma once

#include "base/result.hpp"
#include "platform/child_process.hpp"

namespace orvanta::platform {

// A sentence when the program path, an argument or the working folder holds a NUL character,
// which no system can pass to a program.
Status<> check_no_nul(const ChildSpec& spec);

}  // namespace orvanta::platform
