// How many processors this process may run on.
#pragma once

#include <cstddef>

namespace orvanta::platform {

// The processors the system lets this process run on (its affinity, as a container or a
// restricted start leaves it); at least 1.
std::size_t usable_processors();

}  // namespace orvanta::platform
