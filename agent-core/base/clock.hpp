// The wall clock in the unit the cloud and state.json use.
#pragma once

#include <cstdint>

namespace orvanta {

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 for a clock set before that.
std::uint64_t unix_now();

}  // namespace orvanta
