#include "folders/replaced_file.hpp"
#include "platform/file_windows.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

Result<std::optional<ReplacedFile>> file_to_replace(const platform::Folder& folder, std::string_view name) {
  const Result<platform::FileInfo, int> info = folder.entry_info(name);
  if (!info) {
    if (platform::file_error::is_not_found(info.error())) return std::optional<ReplacedFile>();
    return fail(platform::os_error_text(info.error()));
  }
  // The rights of the agent's user, its access list, the read-only attribute and a program that
  // holds the file open without letting others write: as opening it for writing finds them. A
  // link is replaced itself, whatever its target allows.
  if (info->kind == platform::EntryKind::File) {
    Result<platform::UniqueHandle, int> writable = platform::open_below(
        platform::handle_of(folder), name, platform::BelowFolder::OpenEntry, FILE_WRITE_DATA);
    if (!writable) return fail(platform::os_error_text(writable.error()));
  }
  return std::optional<ReplacedFile>(ReplacedFile{});
}

// A Windows file has no owner and group numbers to hand on: the new file gets the access list its
// folder passes on, as any new file there does.
void keep_owner(platform::File& /*file*/, const ReplacedFile& /*replaced*/) {}

}  // namespace orvanta::folders
