// Writing a whole file so that every reader, and the disk after a crash, sees either the file as
// it was or the complete new one, never a part: the one way the agent writes a file in place.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/file.hpp"

namespace orvanta::platform {

// Why a write did not replace the file.
struct FileWriteError {
  int error_number = 0;  // the system's error; 0 when `text` is a refusal of the content itself
  std::string text;      // the system's description ("<strerror> (os error N)"), or that refusal
};

// Takes the next piece of the file's content; refuses with the system's error.
using ContentSink = std::function<Status<FileWriteError>(std::string_view piece)>;
// Hands the whole content to the sink, piece by piece. A refusal of its own (a content that
// cannot be written) stops the write with that error; so does a refusal of the sink, passed on.
using ContentWriter = std::function<Status<FileWriteError>(const ContentSink& put)>;

struct AtomicWriteOptions {
  // The temporary file's name inside the target's folder. Empty: "<name>.<32 random hex>.part",
  // a name no other writer uses. A fixed name is removed first (a leftover, or a link planted
  // there), so the temporary file is always created afresh.
  std::string temporary_name;
  // Permission bits of a new file (the process's umask applies).
  FileMode new_file_mode = 0600;
  // A regular file that is replaced keeps its own permission bits; false: new_file_mode always.
  bool keep_replaced_mode = true;
  // Called once the temporary file is written and on the disk, before it takes the target's
  // place, with the file open for reading and writing; a refusal leaves the target as it was.
  std::function<Status<FileWriteError>(File& file)> check;
};

struct AtomicWriteDone {
  // The file is in place, but its folder could not be flushed: a crash soon after could still
  // bring the old file back. The system's description.
  std::optional<std::string> folder_not_flushed;
};

using AtomicWriteResult = Result<AtomicWriteDone, FileWriteError>;

// Writes the content to a temporary file in the folder of `path` (created exclusively, never
// through a link), flushes it to the disk, renames it over `path` (replacing a file or a link
// there; a link's target is never touched), then flushes the folder. On any failure the
// temporary file is removed and `path` is as it was. The folder must exist.
AtomicWriteResult write_file_atomically(std::string_view path, std::string_view content,
                                        const AtomicWriteOptions& options = {});
AtomicWriteResult write_file_atomically(std::string_view path, const ContentWriter& write,
                                        const AtomicWriteOptions& options = {});

// The same inside a folder that the caller opened (so that no link on the way can redirect the
// write): `name` is one component of that folder.
AtomicWriteResult write_file_atomically_at(const Folder& folder, std::string_view name,
                                           const ContentWriter& write,
                                           const AtomicWriteOptions& options = {});

}  // namespace orvanta::platform
