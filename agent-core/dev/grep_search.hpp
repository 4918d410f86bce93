// grep's search of a folder tree: the walk on the calling thread hands each file to the search
// pool's threads and, once it is done, searches alongside them; the matches are put together in
// the order a search of one file after another finds them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "dev/file_search.hpp"
#include "dev/file_tool_limits.hpp"
#include "dev/search_pool.hpp"

namespace orvanta::dev {

struct GrepFound {
  // The first kMaxShown matching lines, files in walk order and lines in file order, each as
  // "{relative}:{line number}:{line cut to kMaxMatchLineChars}".
  std::vector<std::string> kept;
  std::size_t further = 0;     // the matching lines after those
  bool limit_reached = false;  // the walk stopped at kMaxWalkEntries
};

// Searches every file below `folder` whose relative path `filter` matches (every file, without
// one) for lines that `matcher` matches. Files that cannot be opened, are no regular files, are
// larger than kMaxFileBytes or fail to read are passed over. At most `helpers` jobs of `pool`
// take part besides the calling thread; they also read folders ahead of the walk. Fails as
// walk_files does, and with kStoppedText once `stop` is raised (the pool's jobs then end at their
// next piece of a file); an exception that ended a job is thrown again here.
//
// Memory stays bounded however many lines match: each job formats at most the matches that
// could still be shown, given the lines that files before it have already kept, and the walk
// and the files waiting for a search are bounded by the walk's budget.
Result<GrepFound> grep_files(std::string_view folder, const LineMatcher& matcher, const CompiledGlob* filter,
                             const StopFlag& stop, SearchPool& pool, std::size_t helpers);

}  // namespace orvanta::dev
