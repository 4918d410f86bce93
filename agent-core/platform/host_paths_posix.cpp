/*
 * Makes the POSIX path flavour the host's rules at build time.
 */
#include "platform/host_paths.hpp"
#include "platform/posix_paths.hpp"

namespace orvanta::platform {

const PathFlavor& host_path_flavor() { return posix_path::flavor(); }

}  // namespace orvanta::platform
