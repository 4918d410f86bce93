#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include "autostart.hpp"
#include "autostart_entry.hpp"
#include "base/text.hpp"
#include "make_folders.hpp"
#include "platform/atomic_file.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {

namespace {

std::string parent_folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

std::optional<std::string> autostart_entry_path(const EnvLookup& env) {
  std::string config;
  if (std::optional<std::string> chosen = env("XDG_CONFIG_HOME");
      chosen && platform::is_absolute_path(*chosen)) {
    config = *chosen;
  } else {
    std::optional<std::string> home = env("HOME");
    if (!home || home->empty()) return std::nullopt;
    config = platform::join_path(*home, ".config");
  }
  return platform::join_path(platform::join_path(config, "autostart"), kAutostartFileName);
}

bool autostart_enabled(const EnvLookup& env) {
  const std::optional<std::string> path = autostart_entry_path(env);
  if (!path || !platform::is_regular_file(*path)) return false;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return false;
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return !file.bad() && text::is_valid_utf8(content);
}

Status<> apply_autostart(const EnvLookup& env, bool on) {
  const std::optional<std::string> path = autostart_entry_path(env);
  if (on) {
    if (!path) return fail(std::string(kAutostartOnFailure) + "this account has no home folder");
    Result<std::string> program = running_program_path();
    if (!program) return fail(std::string(kAutostartOnFailure) + program.error());
    Result<std::string> entry = autostart_entry_text(*program);
    if (!entry) return fail(std::string(kAutostartOnFailure) + entry.error());
    if (Status<> made = make_folders(parent_folder(*path)); !made)
      return fail(std::string(kAutostartOnFailure) + made.error());
    // Written whole or not at all, so that a half-written entry never starts anything.
    if (auto written = platform::write_file_atomically(*path, *entry); !written) {
      return fail(std::string(kAutostartOnFailure) + written.error().text);
    }
    return done;
  }
  if (!autostart_enabled(env)) return done;
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    return fail(std::string(kAutostartOffFailure) + platform::os_error_text(errno));
  }
  return done;
}

Result<std::string> running_program_path() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0) return fail(platform::os_error_text(errno));
  if (static_cast<std::size_t>(length) >= buffer.size()) return fail(platform::os_error_text(ENAMETOOLONG));
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace orvanta::shell
