// The system's side of the pulled files (pulled_files.hpp).
#pragma once

#include <string>

#include "base/result.hpp"

namespace orvanta::android::pulled_system {

// Creates the file `path` exclusively, without following a link there: true when it was made,
// false when the name exists (a link that leads nowhere too); else the system's text.
Result<bool> create_exclusively(const std::string& path);

// Removes the file `path` (nothing when it is not there).
void remove_file(const std::string& path);

}  // namespace orvanta::android::pulled_system
