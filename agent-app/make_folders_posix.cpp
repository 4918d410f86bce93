#include "make_folders.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/host_fs.hpp"

namespace orvanta::shell {

Status<> make_folders(const std::string& path) {
  if (path.empty()) return fail(platform::os_error_text(ENOENT));
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != '/') continue;
    if (path[end - 1] == '/') continue;
    const std::string prefix = path.substr(0, end);
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    const int error = errno;
    if (error == EEXIST && platform::is_folder(prefix)) continue;
    // A name on the way that exists but is not a folder cannot hold the rest.
    return fail(platform::os_error_text(error == EEXIST ? ENOTDIR : error));
  }
  return done;
}

}  // namespace orvanta::shell
