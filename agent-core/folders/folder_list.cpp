// folder_list: the entries of one folder inside a shared folder, by name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/text.hpp"
#include "folders/folder_tool_parts.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using json::Json;
using platform::UniqueFd;
using state::Folder;

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// One entry as the listing shows it; the link itself counts, never what it points to.
Json folder_entry_json(std::string name, const struct stat& info) {
  Json entry = Json::object();
  const bool folder = S_ISDIR(info.st_mode);
  entry["name"] = std::move(name);
  entry["kind"] = folder ? "folder" : "file";
  entry["size"] = folder ? Json(nullptr) : Json(static_cast<std::uint64_t>(info.st_size));
  return entry;
}

}  // namespace

Result<Json> list_in_folder(const Folder& folder, const Json& args, const OwnFiles& own_files) {
  ASSIGN_OR_RETURN(const ResolvedPath resolved,
                   resolve_in_folder(folder.path, json::text_member(args, "path"), true, own_files));
  if (!platform::is_folder(resolved.existing))
    return fail("That is a file, not a folder: read it with folder_read.");
  ASSIGN_OR_RETURN(UniqueFd fd, open_no_follow(resolved.existing, O_RDONLY | O_DIRECTORY));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
  if (!dir) return fail(platform::os_error_text(errno));
  fd.release();  // the listing owns it now

  std::vector<Json> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(platform::os_error_text(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back(folder_entry_json(text::decode_utf8_lossy(name), info));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
  Json answer = Json::object();
  const std::size_t total = entries.size();
  if (entries.size() > kMaxListedEntries) entries.resize(kMaxListedEntries);
  answer["entries"] = Json(std::move(entries));
  answer["total"] = total;
  return answer;
}

}  // namespace orvanta::folders
