#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/link_target.hpp"

namespace orvanta::platform {

Result<std::string, int> read_link_target(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(EINVAL);
  const std::string text(path);
  // A link's size is the target's length for most file systems but 0 for some (procfs): grow
  // until the whole target fits.
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t got = ::readlink(text.c_str(), target.data(), target.size());
    if (got < 0) return fail(errno);
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace orvanta::platform
