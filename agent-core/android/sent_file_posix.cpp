#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "android/sent_file.hpp"
#include "folders/confined_fs_posix.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "platform/unique_fd.hpp"

namespace orvanta::android {
namespace {

// What the link names: the opening process's own standard input, so the link leads to the sent
// file in adb (which inherits it there) and nowhere useful in any other process.
constexpr const char* kInheritedFile = "/proc/self/fd/0";

std::string could_not_open(std::string_view error) {
  return "The file could not be opened for adb: " + std::string(error);
}
std::string could_not_open(int error) { return could_not_open(platform::os_error_text(error)); }

// A file name that is one plain component; anything else gives "file".
std::string single_component(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return "file";
  return std::string(name);
}

std::string temporary_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : platform::utf8_from_path(folder);
}

}  // namespace

SentFile::~SentFile() {
  if (!folder_.empty()) {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
  }
  if (file_ >= 0) ::close(descriptor());
}

int SentFile::descriptor() const { return static_cast<int>(file_); }

Result<SentFile> SentFile::open(std::string_view canonical_path, std::string_view name,
                                std::string_view not_a_file) {
  // Non-blocking, so that a named pipe put in the file's place cannot hold the call up.
  Result<platform::UniqueFd> opened = folders::open_no_follow(canonical_path, O_RDONLY | O_NONBLOCK);
  if (!opened) {
    // Gone, or no file any more (a link on the way counts so): the tool's own text.
    if (!platform::is_regular_file(canonical_path)) return fail(std::string(not_a_file));
    return fail(could_not_open(opened.error()));
  }
  struct stat info {};
  if (::fstat(opened->get(), &info) != 0) return fail(could_not_open(errno));
  if (!S_ISREG(info.st_mode)) return fail(std::string(not_a_file));

  std::string folder = platform::join_path(temporary_folder(), "orvanta-send-XXXXXX");
  if (::mkdtemp(folder.data()) == nullptr) return fail(could_not_open(errno));
  std::string path = platform::join_path(folder, single_component(name));
  if (::symlink(kInheritedFile, path.c_str()) != 0) {
    const int error = errno;
    ::rmdir(folder.c_str());
    return fail(could_not_open(error));
  }
  return SentFile(opened->release(), std::move(folder), std::move(path));
}

}  // namespace orvanta::android
