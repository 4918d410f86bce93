/*
 * The POSIX side of pulled files: reserving and removing a name, checking and renaming what adb
 * wrote, and reading it back.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "android/pulled_files.hpp"
#include "android/pulled_files_system.hpp"
#include "platform/host_fs.hpp"
#include "platform/unique_fd.hpp"

namespace orvanta::android {

namespace pulled_system {

Result<bool> create_exclusively(const std::string& path) {
  const platform::UniqueFd made(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // The descriptor closes on return; the empty file stays and holds the name.
  if (made.get() >= 0) return true;
  if (errno == EEXIST) return false;
  return fail(platform::os_error_text(errno));
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace pulled_system

bool PulledFile::temporary_is_file() const {
  struct stat info {};
  // lstat looks at the name itself, so a link is refused even when it leads to a regular file.
  return ::lstat(temporary_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status<> PulledFile::keep() {
  // rename replaces the empty reserved file in one step. On failure kept_ stays false, so the
  // destructor still removes both files.
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail(platform::os_error_text(errno));
  kept_ = true;
  return done;
}

std::optional<std::uint64_t> file_size(std::string_view path) {
  struct stat info {};
  if (::stat(std::string(path).c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> read_file_up_to(std::string_view path, std::uint64_t max_bytes) {
  const platform::UniqueFd file(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  // The type and size come from the open descriptor, so they describe the very file that is read
  // below.
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    // A read interrupted by a signal has failed without taking data, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > max_bytes) return std::nullopt;  // it grew while being read
  }
  return bytes;
}

}  // namespace orvanta::android
