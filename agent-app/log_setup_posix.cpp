#include <unistd.h>

#include "log_setup.hpp"

namespace orvanta::shell {

bool error_stream_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace orvanta::shell
