#include "dev/dev_paths.hpp"

#include "base/text.hpp"
#include "platform/host_fs.hpp"
#include "platform/host_paths.hpp"

namespace orvanta::dev {

Result<std::string> resolve_dev_path(std::string_view home, std::string_view text,
                                     const platform::PathFlavor& flavor) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return fail("Give the 'path'.");
  return flavor.push(home, trimmed);
}

Result<std::string> resolve_dev_path(std::string_view home, std::string_view text) {
  return resolve_dev_path(home, text, platform::host_path_flavor());
}

Result<std::string> resolve_dev_folder(std::string_view home, std::string_view text) {
  if (text::trim(text).empty()) return std::string(home);
  ASSIGN_OR_RETURN(std::string folder, resolve_dev_path(home, text));
  if (!platform::is_folder(folder)) return fail("There is no folder " + folder + ".");
  return folder;
}

}  // namespace orvanta::dev
