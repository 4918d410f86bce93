// The program's version, as the build names it (CMake's project version): the one place it is set.
#pragma once

#include <string_view>

#ifndef ORVANTA_VERSION
#error "ORVANTA_VERSION is given by the build (CMakeLists.txt, project VERSION)"
#endif

namespace orvanta {

inline constexpr std::string_view kVersion = ORVANTA_VERSION;

}  // namespace orvanta
