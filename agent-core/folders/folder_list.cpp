// folder_list: the entries of one folder inside a shared folder, by name.
#include <algorithm>

#include "base/text.hpp"
#include "folders/folder_tool_parts.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using json::Json;
using state::Folder;

namespace {

// One entry as the listing shows it; the link itself counts, never what it points to.
Json folder_entry_json(std::string name, const platform::FileInfo& info) {
  Json entry = Json::object();
  const bool folder = info.kind == platform::EntryKind::Folder;
  entry["name"] = std::move(name);
  entry["kind"] = folder ? "folder" : "file";
  entry["size"] = folder ? Json(nullptr) : Json(info.size);
  return entry;
}

}  // namespace

// An empty path lists the shared folder itself. Links are resolved and the agent's own files
// refused before anything is opened, and the open then follows no link, so a component swapped for
// a link since then gives an error.
Result<Json> list_in_folder(const Folder& folder, const Json& args, const OwnFiles& own_files) {
  ASSIGN_OR_RETURN(const ResolvedPath resolved,
                   resolve_in_folder(folder.path, json::text_member(args, "path"), true, own_files));
  if (!platform::is_folder(resolved.existing))
    return fail("That is a file, not a folder: read it with folder_read.");
  ASSIGN_OR_RETURN(const platform::Folder listed, open_folder_no_follow(resolved.existing));
  const Result<std::vector<platform::ListedEntry>, int> names = listed.entries();
  if (!names) return fail(platform::os_error_text(names.error()));

  std::vector<Json> entries;
  for (const platform::ListedEntry& entry : *names) {
    const Result<platform::FileInfo, int> info = listed.entry_info(entry.name);
    // An entry whose information cannot be read, such as one deleted since the listing, is left
    // out and not counted in the total.
    if (!info) continue;
    entries.push_back(folder_entry_json(text::decode_utf8_lossy(entry.name), *info));
  }
  // Names compare byte by byte, so "B" comes before "a"; names that decode to the same text keep
  // their listing order. Sorting comes before the cut, so the entries kept are the first by name.
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
  Json answer = Json::object();
  // Taken before the cut, so a total above the number of entries shows that the list was
  // shortened.
  const std::size_t total = entries.size();
  if (entries.size() > kMaxListedEntries) entries.resize(kMaxListedEntries);
  answer["entries"] = Json(std::move(entries));
  answer["total"] = total;
  return answer;
}

}  // namespace orvanta::folders
