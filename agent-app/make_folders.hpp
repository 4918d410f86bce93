// Creating a folder together with its missing parents.
#pragma once

#include <string>

#include "base/result.hpp"

namespace orvanta::shell {

// Creates `path` and every missing parent (new folders private to this account). Done when the
// folder exists already; otherwise the system's error text.
Status<> make_folders(const std::string& path);

}  // namespace orvanta::shell
