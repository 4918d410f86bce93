// The host's file queries that are built on the file probe, the same on every system.
#include "platform/host_fs.hpp"

#include "base/error_text.hpp"
#include "platform/file_probe.hpp"

namespace orvanta::platform {

bool is_regular_file(std::string_view path) {
  return platform::is_regular_file(platform::host_file_probe(), path);
}

bool is_folder(std::string_view path) {
  const platform::ProbeResult entry = platform::host_file_probe().metadata(path);
  // A failed probe, such as one for a missing entry, reads as no folder instead of reaching the
  // caller as an error.
  return entry.ok() && entry->kind == platform::EntryKind::Folder;
}

bool lies_within(std::string_view path, std::string_view folder) {
  return depth_below(path, folder).has_value();
}

// An empty optional orders below every value, so a path outside the folder compares false just as
// depth 0 does; "/srv/a/b" in "/srv/a" has depth 1 and passes.
bool lies_below(std::string_view path, std::string_view folder) { return depth_below(path, folder) > 0u; }

std::string os_error_text(int error_number) {
  return error_text(std::error_code(error_number, std::system_category()));
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return error_text(error);
  }
  // Ends like the system texts, so a value of 2 gives "(os error 2)".
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace orvanta::platform
