/*
 * Reads through one owned descriptor: open makes it, and metadata and read use it instead of the
 * path, so both concern the same file even if its name is later reused.
 */
#include "platform/readable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvanta::platform {

Result<ReadableFile, int> ReadableFile::open(std::string_view path) {
  // The system call stops at the first zero byte, so "a\0b" would open "a".
  if (path.find('\0') != std::string_view::npos) return fail(EINVAL);
  const std::string system_path(path);
  // O_NONBLOCK keeps a named pipe from holding the caller at open; a regular file ignores it.
  UniqueFd fd(::open(system_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return fail(errno);
  return ReadableFile(std::move(fd));
}

Result<EntryMetadata, int> ReadableFile::metadata() const {
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) return fail(errno);
  EntryMetadata metadata;
  if (S_ISREG(info.st_mode)) metadata.kind = EntryKind::File;
  if (S_ISDIR(info.st_mode)) metadata.kind = EntryKind::Folder;
  metadata.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return metadata;
}

Result<std::size_t, int> ReadableFile::read(char* buffer, std::size_t size) {
  for (;;) {
    // A signal before any data restarts the read; a count below size is returned as it is.
    const ssize_t got = ::read(fd_.get(), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(errno);
  }
}

}  // namespace orvanta::platform
