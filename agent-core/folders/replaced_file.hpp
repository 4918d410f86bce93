// What a write learns of the file it is about to replace: whether the agent's user may write it
// at all (as a plain write would ask), and its owner and group, which the new file keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "platform/file.hpp"

namespace orvanta::folders {

struct ReplacedFile {
  std::uint32_t owner = 0;  // the system's user and group numbers
  std::uint32_t group = 0;
};

// The entry `name` of the open folder `folder`: none when there is none. Refused with the OS
// error text when the agent's user may not write it (its permission bits, its access list, a
// read-only disk), as opening it for writing would be.
Result<std::optional<ReplacedFile>> file_to_replace(const platform::Folder& folder, std::string_view name);

// Gives the new file `file` the replaced file's owner and group where the system allows: both, or
// the group alone, or neither.
void keep_owner(platform::File& file, const ReplacedFile& replaced);

}  // namespace orvanta::folders
