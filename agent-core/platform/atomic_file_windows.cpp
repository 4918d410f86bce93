// The atomic write on Windows: a temporary file made below the target's folder handle, written,
// flushed with FlushFileBuffers, then renamed over the target through its own handle (so that the
// file written is the file renamed, whatever happens to its name meanwhile).
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/digest.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_windows.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::platform {
namespace {

Failure<FileWriteError> system_failure(int error_number) {
  return fail(FileWriteError{error_number, os_error_text(error_number)});
}

bool exists_error(int error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// The folder part of a path ("." for a bare name; a drive's root for "C:\x") and its last
// component.
std::pair<std::string, std::string> split_folder(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string_view::npos) return {".", std::string(path)};
  std::string folder(path.substr(0, separator));
  if (folder.empty() || folder.back() == ':') folder += '\\';
  return {std::move(folder), std::string(path.substr(separator + 1))};
}

// Creates the temporary file: exclusively, never through a link.
Result<std::pair<File, std::string>, FileWriteError> create_temporary(const Folder& folder,
                                                                      std::string_view name,
                                                                      const AtomicWriteOptions& options) {
  if (!options.temporary_name.empty()) {
    // Taken: a leftover of a write that did not finish, or a link planted there. It goes, and the
    // file is created afresh.
    const std::string& temporary = options.temporary_name;
    Result<File, int> file = folder.create_file(temporary, options.new_file_mode);
    if (!file && exists_error(file.error())) {
      if (Status<int> removed = folder.remove_file(temporary);
          !removed && !file_error::is_not_found(removed.error()))
        return system_failure(removed.error());
      file = folder.create_file(temporary, options.new_file_mode);
    }
    if (!file) return system_failure(file.error());
    return std::pair{std::move(*file), temporary};
  }
  // 128 random bits: a name already taken means another writer's file; draw again.
  for (int attempt = 0;; ++attempt) {
    std::string temporary = std::string(name) + "." + random_hex_id() + ".part";
    Result<File, int> file = folder.create_file(temporary, options.new_file_mode);
    if (file) return std::pair{std::move(*file), std::move(temporary)};
    if (!exists_error(file.error()) || attempt == 3) return system_failure(file.error());
  }
}

// The attributes a replaced file hands on to the file that replaces it.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The attributes of the regular file `name` that the write is to replace; none when there is no
// such file (nothing there, a folder, a link, an entry that cannot be looked at).
std::optional<DWORD> replaced_attributes(const Folder& folder, std::string_view name) {
  Result<UniqueHandle, int> existing = open_below(handle_of(folder), name, BelowFolder::OpenEntry, 0);
  if (!existing) return std::nullopt;
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(existing->get(), FileBasicInfo, &info, sizeof info))
    return std::nullopt;
  if ((info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return std::nullopt;
  return info.FileAttributes;
}

// Gives the new file the kept attributes of the file it replaces.
Status<int> keep_attributes(DWORD replaced, HANDLE fresh) {
  FILE_BASIC_INFO new_info{};
  if (!::GetFileInformationByHandleEx(fresh, FileBasicInfo, &new_info, sizeof new_info))
    return fail(last_error_code());
  const DWORD wanted = (new_info.FileAttributes & ~kKeptAttributes) | (replaced & kKeptAttributes);
  if (wanted == new_info.FileAttributes) return done;
  FILE_BASIC_INFO change{};  // times of 0 stay as they are
  change.FileAttributes = wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
  if (!::SetFileInformationByHandle(fresh, FileBasicInfo, &change, sizeof change))
    return fail(last_error_code());
  return done;
}

// Renames the written file over `name`. A file that another program holds open at that moment
// (a reader, a virus scanner, another writer looking at it) cannot be replaced where the system
// has no POSIX rename: the rename is tried again, in pauses growing to 25 ms, for about a second.
Status<int> rename_over(HANDLE written, const Folder& folder, std::string_view name) {
  constexpr DWORD kLongestPauseMs = 25;
  constexpr DWORD kPatienceMs = 1000;
  DWORD pause_ms = 1;
  for (DWORD waited_ms = 0;; waited_ms += pause_ms, pause_ms = std::min(pause_ms * 2, kLongestPauseMs)) {
    Status<int> renamed = rename_handle(written, handle_of(folder), name);
    if (renamed || waited_ms >= kPatienceMs ||
        (renamed.error() != ERROR_ACCESS_DENIED && renamed.error() != ERROR_SHARING_VIOLATION))
      return renamed;
    ::Sleep(pause_ms);
  }
}

}  // namespace

AtomicWriteResult write_file_atomically_at(const Folder& folder, std::string_view name,
                                           const ContentWriter& write, const AtomicWriteOptions& options) {
  auto created = create_temporary(folder, name, options);
  if (!created) return fail(std::move(created).error());
  File out = std::move(created->first);
  const HANDLE handle = handle_of(out);
  // From here on every failure takes the temporary file away again: it goes when its handle is
  // closed.
  const auto give_up = [&out](FileWriteError error) -> AtomicWriteResult {
    (void)remove_on_close(handle_of(out));
    (void)out.close();
    return fail(std::move(error));
  };

  Status<FileWriteError> written = write([&out](std::string_view piece) -> Status<FileWriteError> {
    if (Status<int> put = out.write_all(piece); !put) return system_failure(put.error());
    return done;
  });
  if (!written) return give_up(std::move(written).error());

  const std::optional<DWORD> replaced = replaced_attributes(folder, name);
  // Windows replaces no read-only file (not every file system says so at the rename itself).
  if (replaced && (*replaced & FILE_ATTRIBUTE_READONLY) != 0)
    return give_up(FileWriteError{ERROR_ACCESS_DENIED, os_error_text(ERROR_ACCESS_DENIED)});
  if (replaced && options.keep_replaced_mode) {
    if (Status<int> kept = keep_attributes(*replaced, handle); !kept)
      return give_up(FileWriteError{kept.error(), os_error_text(kept.error())});
  }
  if (Status<int> flushed = out.flush(); !flushed)
    return give_up(FileWriteError{flushed.error(), os_error_text(flushed.error())});
  if (options.check) {
    if (Status<FileWriteError> checked = options.check(out); !checked)
      return give_up(std::move(checked).error());
  }
  if (Status<int> renamed = rename_over(handle, folder, name); !renamed)
    return give_up(FileWriteError{renamed.error(), os_error_text(renamed.error())});
  // The file is in place under its new name; closing the handle can no longer undo that.
  (void)out.close();
  return AtomicWriteDone{};
}

AtomicWriteResult write_file_atomically(std::string_view path, const ContentWriter& write,
                                        const AtomicWriteOptions& options) {
  const auto [folder_path, name] = split_folder(path);
  if (name.empty() || name == "." || name == "..") {
    return system_failure(file_error::is_a_folder());
  }
  Result<Folder, int> folder = Folder::open(folder_path, true);
  if (!folder) return system_failure(folder.error());
  return write_file_atomically_at(*folder, name, write, options);
}

}  // namespace orvanta::platform
