// The one step of File's and Folder's handle keeping that is the system's own: closing.
#pragma once

#include <cstdint>

namespace orvanta::platform {

// Closes the handle of a File or Folder: a descriptor on POSIX, a HANDLE on Windows (never -1,
// which stands for none on both).
void close_native_handle(std::intptr_t handle);

}  // namespace orvanta::platform
