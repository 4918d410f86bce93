// The process environment's variables as UTF-8 text (read as UTF-16 on Windows).
#pragma once

#include <optional>
#include <string>

namespace orvanta {

// The value of the variable `name` (ASCII); nullopt when it is not set.
std::optional<std::string> environment_variable(const char* name);

}  // namespace orvanta
