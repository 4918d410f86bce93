// Files and folders held open by the system's handle, hidden behind our own types: a folder is
// opened once and every entry below it is reached relative to it, without following a link, so
// that no piece of a path can be swapped for a link between a check and its use. Errors are the
// system's error numbers (os_error_text describes them).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/file_identity.hpp"
#include "platform/file_probe.hpp"

namespace orvanta::platform {

// Permission bits as POSIX counts them (read 4, write 2, execute 1; for the owner, the group and
// the others, from the highest three bits down).
using FileMode = std::uint32_t;

// What one file or folder is.
struct FileInfo {
  // File for a regular file, Folder, anything else (a link not followed, a pipe, a device) Other.
  EntryKind kind = EntryKind::Other;
  bool is_link = false;  // only from a look that does not follow a link
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified{};  // as fine as the file system keeps it
  FileMode mode = 0;
  FileIdentity identity;
};

class Folder;

// One entry of a folder.
struct ListedEntry {
  std::string name;  // the entry's own name, as the file system holds it
  // File or Folder judged without following a link; a link (on Windows a reparse point that
  // stands for another name: a symbolic link, a junction) is kind Other with is_link set.
  EntryKind kind = EntryKind::Other;
  bool is_link = false;
};

// An open file.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens `path` for reading, following links. Opening never waits for a writer (a named pipe
  // opens at once).
  static Result<File, int> open_for_reading(std::string_view path);

  explicit operator bool() const { return handle_ != -1; }

  // The same open file once more, sharing its current position.
  Result<File, int> duplicate() const;
  Result<FileInfo, int> info() const;
  // Up to `size` bytes from the current position into `buffer`; 0 at the end of the file.
  Result<std::size_t, int> read(char* buffer, std::size_t size);
  // Up to `size` bytes from `offset`, the current position left as it is.
  Result<std::size_t, int> read_at(std::uint64_t offset, char* buffer, std::size_t size) const;
  // Reads to the end of the file (from `offset` when given, else from the current position), but
  // stops once it holds more than `limit` bytes: a result longer than `limit` tells the file is
  // larger.
  Result<std::string, int> read_up_to(std::uint64_t limit,
                                      std::optional<std::uint64_t> offset = std::nullopt);
  // Writes all of `bytes` at the current position.
  Status<int> write_all(std::string_view bytes);
  // Puts the current position back at the start.
  Status<int> rewind();
  // Makes what was written survive a crash.
  Status<int> flush();
  // A path naming this open file itself, for a library that opens files by name only: it reaches
  // the file that was opened and checked, whatever the name it was opened by leads to now.
  std::string own_path() const;
  // Closes the file, telling a failure of the close itself (a write the system could not finish).
  Status<int> close();

 private:
  friend struct NativeHandles;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// An open folder.
class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // Opens the folder at `path`. With `follow_link` false a link in its place is refused with the
  // system's error for a link (or for a file, when a file is there).
  static Result<Folder, int> open(std::string_view path, bool follow_link = false);

  explicit operator bool() const { return handle_ != -1; }

  // The same folder once more, opened on its own.
  Result<Folder, int> duplicate() const;
  Result<FileInfo, int> info() const;

  // The folder `name` of this folder, a link there refused.
  Result<Folder, int> open_folder(std::string_view name) const;
  // The file `name` of this folder for reading, a link there refused, never waiting for a writer.
  Result<File, int> open_file(std::string_view name) const;
  // Creates the file `name` for reading and writing with `mode` (the umask applies); an entry
  // already there, a link included, is refused with the system's "exists".
  Result<File, int> create_file(std::string_view name, FileMode mode) const;
  // The entry `name` itself, a link not followed.
  Result<FileInfo, int> entry_info(std::string_view name) const;
  // The entries of this folder, "." and ".." left out, with their kinds as the listing tells
  // them (an entry whose kind cannot be read is left out). A listing that fails on the way fails.
  Result<std::vector<ListedEntry>, int> entries() const;

  // Makes the folder `name` (every permission the umask allows).
  Status<int> make_folder(std::string_view name) const;
  // Removes the entry `name` when it is a file or a link (a link's target stays).
  Status<int> remove_file(std::string_view name) const;
  // Removes the empty folder `name`.
  Status<int> remove_folder(std::string_view name) const;
  // Renames the entry `from` to `to` within this folder, replacing a file or link at `to`.
  Status<int> rename(std::string_view from, std::string_view to) const;
  // Makes the folder's changes (a rename, a new entry) survive a crash.
  Status<int> flush() const;

 private:
  friend struct NativeHandles;
  explicit Folder(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// The entry `path` names itself, a link in its last component not followed.
Result<FileInfo, int> link_info(std::string_view path);
// Removes the file or link at `path`.
Status<int> remove_file(std::string_view path);
// Removes the empty folder at `path`.
Status<int> remove_folder(std::string_view path);
// Renames `from` to `to`, replacing a file or link at `to`.
Status<int> rename_entry(std::string_view from, std::string_view to);

// Reads the whole file at `path` (links followed, never waiting for a writer), stopping past
// `limit` bytes as File::read_up_to does.
Result<std::string, int> read_whole_file(std::string_view path, std::uint64_t limit = UINT64_MAX - 1);

// The system's error numbers the callers tell apart, so that no logic file names the system's
// own constants.
namespace file_error {
int invalid_argument();  // EINVAL: a name the system cannot take
int not_found();         // ENOENT
// The entry is not there: not_found(), or on Windows also a folder on the way that is not there
// (ERROR_PATH_NOT_FOUND).
bool is_not_found(int error);
int not_a_folder();    // ENOTDIR
int is_a_folder();     // EISDIR
int too_many_links();  // ELOOP: the sign of a link that was not followed
int too_big();         // EFBIG
int io();              // EIO
}  // namespace file_error

}  // namespace orvanta::platform
