// The walk that glob and grep share: a tree below a folder, depth first, within a budget of
// entries, never into links or the usual build and tool folders. Folders may be read ahead of
// the walk on the search pool; the walk still takes their entries in its own order.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "dev/file_tool_limits.hpp"
#include "dev/search_pool.hpp"

namespace orvanta::dev {

inline constexpr std::size_t kMaxWalkEntries = 200000;

// The folder names a walk never enters, compared exactly.
inline constexpr std::array<std::string_view, 9> kSkippedFolders = {
    ".git", "dist", "build", ".idea", ".venv", "target", ".gradle", "__pycache__", "node_modules"};

// One file a walk found.
struct WalkedFile {
  std::string relative;  // below the walked folder, joined with '/', invalid Unicode as U+FFFD
  std::string path;      // the walked folder joined with the names as they are
};

struct FileWalk {
  std::vector<WalkedFile> files;  // in the order found
  bool limit_reached = false;     // the walk stopped at its budget
};

// Who reads folders ahead of a walk: up to `readers` jobs of `pool` at once. No readers: the walk
// reads each folder itself when it comes to it.
struct ReadAhead {
  SearchPool* pool = nullptr;
  std::size_t readers = 0;
};

// Walks the tree below `folder` depth first: the folder's own files in listing order, then its
// folders, the last one listed first. Every entry read counts towards `budget`; the entry that
// passes it ends the walk with limit_reached. Links are passed over, and so are folders named in
// kSkippedFolders (the walked folder itself is always listed). A folder below that cannot be
// listed is passed over; `folder` itself failing to list is the error "{folder}: {reason}".
Result<FileWalk> walk_files(std::string_view folder, std::size_t budget, const StopFlag& stop);
// The same walk handing each file to `found` as it is found; gives limit_reached.
Result<bool> walk_files(std::string_view folder, std::size_t budget, const StopFlag& stop,
                        const std::function<void(WalkedFile&&)>& found, ReadAhead ahead = {});

}  // namespace orvanta::dev
