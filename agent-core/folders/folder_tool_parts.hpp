// The parts of the folder tools, each called by folder_tool once the tool and the folder are
// settled: the listing, the read and the write of one folder, and the search of several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "folders/folder_access.hpp"
#include "folders/folder_tools.hpp"
#include "folders/unwritten_places.hpp"
#include "state/state.hpp"

namespace orvanta::folders {

inline constexpr std::size_t kMaxListedEntries = 500;
inline constexpr std::uint64_t kMaxPictureBytes = 10ULL * 1024 * 1024;
inline constexpr std::uint64_t kMaxReadBytes = 50ULL * 1024 * 1024;
inline constexpr std::size_t kTextProbeBytes = 8000;
inline constexpr std::size_t kSheetRowLimit = 5000;
inline constexpr std::size_t kMaxWrittenChars = 1000000;

// {"entries": [...], "total": N} for the folder at `path` in `args`.
Result<json::Json> list_in_folder(const state::Folder& folder, const json::Json& args,
                                  const OwnFiles& own_files);

// {"text": ...} or, for a picture, {"text": note, "picture": block}.
Result<json::Json> read_in_folder(const state::Folder& folder, const json::Json& args,
                                  const OwnFiles& own_files, const documents::PdfReading& pdf,
                                  const std::stop_token& stop);

// {"written": path as given, "bytes": N}. `folders` is the whole shared list, for the folders
// shared read only that lie inside the chosen one; `unwritten` what is never written anywhere.
Result<json::Json> write_in_folder(const state::Folder& folder, const json::Json& args,
                                   const std::vector<state::Folder>& folders, const OwnFiles& own_files,
                                   const UnwrittenPlaces& unwritten);

struct NumberedFolder {
  std::size_t number = 0;  // 1-based position in the shared list
  const state::Folder* folder = nullptr;
};

struct FindLimits {
  std::size_t matches = 200;
  std::size_t entries = 50000;
  // The work of judging names: each word or star piece of the query judged against one name
  // counts that name's length in bytes, plus one.
  std::uint64_t work = 100'000'000;
};

// {"files": [...], "incomplete": bool} and, when there is something to say, "note": the files
// whose names match `query` in the folders' trees, links never entered, the agent's own files
// left out. `incomplete` is also true when a folder inside a tree could not be listed, when the
// work limit ended the search (the note says so) and when a shared folder is gone ("The folder
// {} is not there now.") or cannot be listed ("The folder {} could not be searched: {}."), whose
// sentences the note gives while the other folders' matches stay. When no folder could be
// searched, those sentences are the failure: never an empty answer that looks like a search that
// found nothing. A query of more than 1000 characters, or of more than 32 words or stars, is
// refused before any folder is looked at.
Result<json::Json> find_in_folders(const std::vector<NumberedFolder>& folders, std::string_view query,
                                   const OwnFiles& own_files, const std::stop_token& stop,
                                   FindLimits limits = {});

// The lower-cased extension of a file name: after its last point, when it has a point that is
// not its first character; none otherwise.
std::optional<std::string> file_extension(std::string_view name);

}  // namespace orvanta::folders
