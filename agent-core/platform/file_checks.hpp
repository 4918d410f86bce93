// File queries remembered for one piece of work (one status snapshot), so that a file named many
// times (one program behind many approvals) is looked at once.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/host_fs.hpp"

namespace orvanta::platform {

class FileChecks {
 public:
  // platform::is_regular_file, asked of the system once per path.
  bool is_regular_file(std::string_view path) {
    const auto [entry, fresh] = regular_.try_emplace(std::string(path), false);
    if (fresh) entry->second = platform::is_regular_file(path);
    return entry->second;
  }

 private:
  std::unordered_map<std::string, bool> regular_;
};

}  // namespace orvanta::platform
