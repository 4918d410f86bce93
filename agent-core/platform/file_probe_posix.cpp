// The file probe of a POSIX host: stat, lstat and a two-byte read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_posix.hpp"
#include "platform/file_probe.hpp"

namespace orvanta::platform {
namespace {

// A path the system can take: the text with a terminating NUL, or EINVAL for one holding a NUL.
Result<std::string, int> system_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(EINVAL);
  return std::string(path);
}

EntryMetadata from_stat(const struct stat& status) {
  const FileInfo info = file_info_of(status);
  EntryMetadata metadata;
  metadata.kind = info.kind;
  metadata.is_link = info.is_link;
  metadata.size = info.size;
  metadata.last_write = info.modified;
  metadata.executable = (info.mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  return metadata;
}

ProbeResult query(std::string_view path, bool follow) {
  ASSIGN_OR_RETURN(const auto system, system_path(path));
  struct stat info {};
  const int rc = follow ? ::stat(system.c_str(), &info) : ::lstat(system.c_str(), &info);
  if (rc != 0) return fail(errno);
  return from_stat(info);
}

class PosixFileProbe final : public FileProbe {
 public:
  ProbeResult metadata(std::string_view path) const override { return query(path, true); }
  ProbeResult link_metadata(std::string_view path) const override { return query(path, false); }

  Result<bool, int> starts_with_hash_bang(std::string_view path) const override {
    ASSIGN_OR_RETURN(const auto system, system_path(path));
    // O_NONBLOCK keeps a named pipe from holding the caller; regular files ignore it.
    const int fd = ::open(system.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail(errno);
    char head[2] = {};
    std::size_t filled = 0;
    int error = 0;
    while (filled < sizeof head) {
      const ssize_t got = ::read(fd, head + filled, sizeof head - filled);
      if (got > 0) {
        filled += static_cast<std::size_t>(got);
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        error = errno;
        break;
      }
    }
    ::close(fd);
    if (error != 0) return fail(error);
    return filled == 2 && head[0] == '#' && head[1] == '!';
  }
};

}  // namespace

const FileProbe& host_file_probe() {
  static const PosixFileProbe probe;
  return probe;
}

}  // namespace orvanta::platform
