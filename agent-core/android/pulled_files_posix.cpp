#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "android/pulled_files.hpp"
#include "base/digest.hpp"
#include "platform/host_fs.hpp"
#include "platform/unique_fd.hpp"

namespace orvanta::android {
namespace {

std::string could_not_download(std::string_view why) {
  return "It could not be downloaded: " + std::string(why);
}

}  // namespace

PulledFile::PulledFile(std::string path, std::string temporary)
    : path_(std::move(path)), temporary_(std::move(temporary)) {}

PulledFile::PulledFile(PulledFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), kept_(other.kept_) {
  other.kept_ = true;  // the moved-from object owns nothing any more
}

PulledFile::~PulledFile() { discard(); }

Result<PulledFile> PulledFile::reserve(std::string_view home, std::string_view phone_name) {
  const std::string folder = download_folder(home);
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return fail(make_download_folder(platform::os_error_text(made.value())));

  const std::string name = clean_file_name(phone_name);
  for (int n = 1; n <= kMaxDownloadNumber; ++n) {
    std::string candidate = platform::join_path(folder, numbered_name(name, n));
    // Created exclusively: a name that exists, even as a dangling link, is never taken over.
    const platform::UniqueFd reserved(
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (reserved.get() >= 0) {
      return PulledFile(std::move(candidate),
                        platform::join_path(folder, ".orvanta-pull-" + random_hex_id() + ".part"));
    }
    if (errno != EEXIST) return fail(could_not_download(platform::os_error_text(errno)));
  }
  return fail(could_not_download(folder + " already holds " + name + " and every numbered name up to " +
                                 std::to_string(kMaxDownloadNumber) + "."));
}

bool PulledFile::temporary_is_file() const {
  struct stat info {};
  return ::lstat(temporary_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status<> PulledFile::keep() {
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail(platform::os_error_text(errno));
  kept_ = true;
  return done;
}

void PulledFile::discard() noexcept {
  if (kept_) return;
  kept_ = true;
  std::error_code ignored;
  // adb may have left a partial file there, or a folder when the phone path named one.
  std::filesystem::remove_all(temporary_, ignored);
  ::unlink(path_.c_str());
}

std::optional<std::uint64_t> file_size(std::string_view path) {
  struct stat info {};
  if (::stat(std::string(path).c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> read_file_up_to(std::string_view path, std::uint64_t max_bytes) {
  const platform::UniqueFd file(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > max_bytes) return std::nullopt;  // it grew while being read
  }
  return bytes;
}

}  // namespace orvanta::android
