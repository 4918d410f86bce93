// Which file a path names, by the numbers the file system itself gives it (its device and its
// file number), so that every spelling of one file is known as that file: another case of its
// letters on a disk that ignores case, a bind mount, a hard link, a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanta::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or folder at `path`, links followed; none when it cannot be looked up.
std::optional<FileIdentity> file_identity(std::string_view path);

}  // namespace orvanta::platform
