/*
 * Selects the POSIX rules as this host's program flavour.
 */
#include "programs/program_resolution_rules.hpp"

namespace orvanta::programs {

const ProgramFlavor& host_programs() { return posix_programs(); }

}  // namespace orvanta::programs
