/*
 * Turns what a person typed about a folder into a checked record, and a record into JSON.
 * new_folder runs its checks in a fixed order and stops at the first refusal; the name, the mode
 * and the description each have a check of their own that can also be called alone. Lengths are
 * counted in characters, not bytes. No state is kept here: the list of folders is only read, and
 * the finished record goes back to the caller.
 */
#include "folders/folder_records.hpp"

#include "base/digest.hpp"
#include "base/text.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using state::Folder;
using state::Mode;

namespace {

constexpr std::string_view kDefaultName = "Folder";

// Characters as the person sees them: each ill-formed byte sequence counts as one U+FFFD.
std::size_t display_chars(std::string_view text) { return text::char_count(text::decode_utf8_lossy(text)); }

// True when one of the shared folders is the folder at `path` (canonical form `canonical`): by its
// stored path, or by the canonical form of its stored path where that can still be taken.
bool is_shared_already(const std::vector<Folder>& folders, std::string_view path,
                       std::string_view canonical) {
  for (const Folder& folder : folders) {
    if (platform::same_path(folder.path, path)) return true;
    const Result<std::string> shared = platform::canonical_path(folder.path);
    // Two spellings of one folder meet here, as both sides are in canonical form. A shared folder
    // whose form cannot be taken, such as one that is gone, simply does not match and never fails
    // the call.
    if (shared && platform::same_path(*shared, canonical)) return true;
  }
  return false;
}

}  // namespace

Result<Folder> new_folder(const std::vector<Folder>& folders, std::string_view path, std::string_view name,
                          std::string_view mode, std::string_view description) {
  // The test comes before the new folder is added: with 19 shared the twentieth passes, with 20 it
  // is refused.
  if (folders.size() >= kMaxFolders) {
    return fail("At most " + std::to_string(kMaxFolders) + " folders: remove one first.");
  }
  const std::string_view trimmed = text::trim(path);
  // Tested before the file system is asked, because a relative path would be judged against the
  // process's current folder.
  if (!platform::is_absolute_path(trimmed)) return fail("Pick the folder: its full path is needed.");
  if (!platform::is_folder(trimmed)) return fail("There is no folder at " + std::string(trimmed) + ".");
  if (display_chars(trimmed) > kMaxFolderPathChars) {
    return fail("That folder's path is longer than " + std::to_string(kMaxFolderPathChars) + " characters.");
  }
  ASSIGN_OR_RETURN(std::string canonical, platform::canonical_path(trimmed));
  if (is_shared_already(folders, trimmed, canonical)) return fail("That folder is here already.");

  Folder folder;
  // folder_tool finds a folder by this id, so two folders may bear the same name, and no check
  // here forbids it.
  folder.id = random_hex_id();
  ASSIGN_OR_RETURN(std::string checked_name, check_folder_name(name, folder_own_name(trimmed)));
  ASSIGN_OR_RETURN(const Mode checked_mode, parse_folder_mode(mode));
  Result<std::string> checked_description = check_folder_description(description);
  if (!checked_description) return fail(std::move(checked_description).error());

  folder.name = std::move(checked_name);
  // The path is kept as typed, not in canonical form, so code that compares folders has to take
  // the canonical form anew.
  folder.path = std::string(trimmed);
  folder.mode = checked_mode;
  folder.description = std::move(*checked_description);
  return folder;
}

std::string folder_own_name(std::string_view path) {
  const std::string_view trimmed = text::trim(path);
  const std::string last = platform::file_name(trimmed);
  return text::decode_utf8_lossy(last.empty() ? trimmed : std::string_view(last));
}

Result<std::string> check_folder_name(std::string_view typed, std::string_view own_name) {
  const std::string_view trimmed = text::trim(typed);
  // A typed name that does not fit is refused, so that the person can choose another, while the
  // folder's own name is cut to fit. A blank typed name therefore never fails.
  if (!trimmed.empty()) {
    if (display_chars(trimmed) > kMaxFolderNameChars || text::has_control_char(trimmed)) {
      return fail("A folder's name is one line of at most " + std::to_string(kMaxFolderNameChars) +
                  " characters.");
    }
    return std::string(trimmed);
  }
  const std::string printable = text::printable_prefix(own_name, kMaxFolderNameChars);
  // Trimmed after the cut, which can fall just behind a blank.
  const std::string_view derived = text::trim(printable);
  return std::string(derived.empty() ? kDefaultName : derived);
}

Result<Mode> parse_folder_mode(std::string_view typed) {
  if (const std::optional<Mode> mode = state::mode_from_text(text::trim(typed))) return *mode;
  return fail("A folder's permission is read (read only) or write (read and write).");
}

Result<std::string> check_folder_description(std::string_view typed) {
  const std::string_view trimmed = text::trim(typed);
  // An empty description passes, and so does one of several lines: unlike the name, it is not
  // searched for control characters.
  if (display_chars(trimmed) > kMaxFolderDescriptionChars) {
    return fail("Say what the folder holds in at most " + std::to_string(kMaxFolderDescriptionChars) +
                " characters.");
  }
  return std::string(trimmed);
}

json::Json folder_json(const Folder& folder) {
  json::Json object = json::Json::object();
  object["id"] = folder.id;
  object["name"] = folder.name;
  // Only the reported copy is decoded; the record keeps the path's bytes as they are, since those
  // open the folder.
  object["path"] = text::decode_utf8_lossy(folder.path);
  object["mode"] = state::mode_text(folder.mode);
  object["description"] = folder.description;
  return object;
}

}  // namespace orvanta::folders
