/*
 * Makes the Windows path flavour the host's rules at build time.
 */
#include "platform/host_paths.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::platform {

const PathFlavor& host_path_flavor() { return windows_path::flavor(); }

}  // namespace orvanta::platform
