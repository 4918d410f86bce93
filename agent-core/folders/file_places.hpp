// Places of the file system judged by what the file system itself says a path is (the identity
// of each folder on its way), never by how the path is spelled: on a disk that ignores case, or
// through a bind mount or a hard link, one file has many spellings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.hpp"

namespace orvanta::folders {

// A path as the file system knows it: `identities[k]` is the identity of the path of the first k
// `names` (k = 0: the root), none where that path does not exist.
struct PathChain {
  std::vector<std::optional<platform::FileIdentity>> identities;
  std::vector<std::string> names;
};

// The chain of an absolute path without links on its way (a canonical path, or one that goes on
// with names that do not exist yet).
PathChain path_chain(std::string_view path);

// A file or folder known by the identity of its deepest part that exists and the names below it
// that do not exist yet.
class Place {
 public:
  // The place at the absolute path `path`, its links followed. A path that cannot be followed is
  // kept by its names below the root, as it is written.
  explicit Place(std::string_view path);

  // True when the path of `chain` is this place or lies inside it. The names of the place that do
  // not exist yet are compared without regard to ASCII case, as a disk that ignores case would
  // take them once they are made.
  bool holds(const PathChain& chain) const;
  // The identity of the place itself when it exists; none when some of its names are not made.
  std::optional<platform::FileIdentity> existing() const { return tail_.empty() ? anchor_ : std::nullopt; }

 private:
  std::optional<platform::FileIdentity> anchor_;
  std::vector<std::string> tail_;
};

}  // namespace orvanta::folders
