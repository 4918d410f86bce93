#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/digest.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_posix.hpp"
#include "platform/host_fs.hpp"
#include "platform/unique_fd.hpp"

namespace orvanta::platform {
namespace {

Failure<FileWriteError> system_failure(int error_number) {
  return fail(FileWriteError{error_number, os_error_text(error_number)});
}

// The folder part of a path ("." for a bare name) and its last component.
std::pair<std::string, std::string> split_folder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  std::string folder(path.substr(0, slash));
  if (folder.empty()) folder = "/";
  return {std::move(folder), std::string(path.substr(slash + 1))};
}

// Creates the temporary file: exclusively, never through a link.
Result<std::pair<UniqueFd, std::string>, FileWriteError> create_temporary(int folder_fd,
                                                                          std::string_view name,
                                                                          const AtomicWriteOptions& options) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  if (!options.temporary_name.empty()) {
    // Taken: a leftover of a write that did not finish, or a link planted there. It goes, and the
    // file is created afresh.
    const std::string& temporary = options.temporary_name;
    UniqueFd fd(::openat(folder_fd, temporary.c_str(), kFlags, options.new_file_mode));
    if (!fd && errno == EEXIST) {
      if (::unlinkat(folder_fd, temporary.c_str(), 0) != 0 && errno != ENOENT) return system_failure(errno);
      fd = UniqueFd(::openat(folder_fd, temporary.c_str(), kFlags, options.new_file_mode));
    }
    if (!fd) return system_failure(errno);
    return std::pair{std::move(fd), temporary};
  }
  // 128 random bits: a name already taken means another writer's file; draw again.
  for (int attempt = 0;; ++attempt) {
    std::string temporary = std::string(name) + "." + random_hex_id() + ".part";
    UniqueFd fd(::openat(folder_fd, temporary.c_str(), kFlags, options.new_file_mode));
    if (fd) return std::pair{std::move(fd), std::move(temporary)};
    if (errno != EEXIST || attempt == 3) return system_failure(errno);
  }
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

AtomicWriteResult write_file_atomically_at(const Folder& folder, std::string_view name,
                                           const ContentWriter& write, const AtomicWriteOptions& options) {
  const int folder_fd = descriptor_of(folder);
  const std::string target(name);
  auto created = create_temporary(folder_fd, name, options);
  if (!created) return fail(std::move(created).error());
  auto [created_fd, temporary] = std::move(*created);
  File out = adopt_file(std::move(created_fd));
  // From here on every failure takes the temporary file away again.
  const auto give_up = [&, temporary = temporary](FileWriteError error) -> AtomicWriteResult {
    ::unlinkat(folder_fd, temporary.c_str(), 0);
    return fail(std::move(error));
  };

  const int fd = descriptor_of(out);
  Status<FileWriteError> written = write([fd](std::string_view piece) -> Status<FileWriteError> {
    if (const int error = write_all(fd, piece); error != 0) return system_failure(error);
    return done;
  });
  if (!written) return give_up(std::move(written).error());

  if (options.keep_replaced_mode) {
    // The replaced file's bits, set only where the new file's differ (a mode change costs the
    // file system far more than a look).
    struct stat existing {};
    struct stat fresh {};
    if (::fstatat(folder_fd, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(existing.st_mode) &&
        (::fstat(fd, &fresh) != 0 || (fresh.st_mode & 07777) != (existing.st_mode & 07777)) &&
        ::fchmod(fd, existing.st_mode & 07777) != 0) {
      return give_up(FileWriteError{errno, os_error_text(errno)});
    }
  }
  if (::fsync(fd) != 0) return give_up(FileWriteError{errno, os_error_text(errno)});
  if (options.check) {
    if (Status<FileWriteError> checked = options.check(out); !checked)
      return give_up(std::move(checked).error());
  }
  if (Status<int> closed = out.close(); !closed)
    return give_up(FileWriteError{closed.error(), os_error_text(closed.error())});
  if (::renameat(folder_fd, temporary.c_str(), folder_fd, target.c_str()) != 0) {
    return give_up(FileWriteError{errno, os_error_text(errno)});
  }

  // The rename is done: the new file is what every reader sees. Flushing the folder makes the
  // rename itself survive a crash; file systems that cannot flush a folder say so with EINVAL.
  AtomicWriteDone outcome;
  if (::fsync(folder_fd) != 0 && errno != EINVAL) outcome.folder_not_flushed = os_error_text(errno);
  return outcome;
}

AtomicWriteResult write_file_atomically(std::string_view path, const ContentWriter& write,
                                        const AtomicWriteOptions& options) {
  const auto [folder, name] = split_folder(path);
  if (name.empty() || name == "." || name == "..") {
    return fail(FileWriteError{EISDIR, os_error_text(EISDIR)});
  }
  UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd) return system_failure(errno);
  return write_file_atomically_at(adopt_folder(std::move(folder_fd)), name, write, options);
}

}  // namespace orvanta::platform
