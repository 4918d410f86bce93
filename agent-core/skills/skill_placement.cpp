// Placing a skill's files. The skill's folder is opened once without following a link, and every
// step below it (opening, making, removing, renaming) goes relative to an opened folder, never
// through a link: no piece of a path can be swapped for a link between a check and its use.
#include "skills/skill_placement.hpp"

#include <optional>
#include <utility>

#include "platform/atomic_file.hpp"
#include "platform/file.hpp"
#include "platform/folder_listing.hpp"
#include "platform/host_fs.hpp"
#include "skills/skill_cache.hpp"
#include "skills/skill_listing.hpp"

namespace orvanta::skills {

using state::SyncedFile;

namespace {

using platform::EntryKind;
using platform::FileInfo;
using platform::Folder;
namespace file_error = platform::file_error;

constexpr const char* kLinkOrFile =
    "The skill's folder is a link or a file: move it away, then allow it again.";
constexpr const char* kSkillFolder = "The skill's folder";

std::string not_written_text(std::string_view path, std::string_view system_text) {
  return std::string(path) + " could not be written: " + std::string(system_text);
}

// A listed path split at '/': the folders on its way, then the file's own name.
struct PathPieces {
  std::vector<std::string> folders;
  std::string name;
};

PathPieces split_path(std::string_view path) {
  PathPieces pieces;
  std::size_t start = 0;
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
    pieces.folders.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  pieces.name = std::string(path.substr(start));
  return pieces;
}

std::optional<FileInfo> look_at(const Folder& folder, const std::string& name) {
  Result<FileInfo, int> info = folder.entry_info(name);
  if (!info) return std::nullopt;
  return *info;
}

// Step 1 and 2: the skill's folder, opened without following a link.
Result<Folder> open_skill_folder(std::string_view skill_dir) {
  if (skill_dir.find('\0') != std::string_view::npos || !is_skill_name(platform::file_name(skill_dir))) {
    return fail(file_error_text(kSkillFolder, file_error::invalid_argument()));
  }
  const std::string path(skill_dir);
  if (const Result<FileInfo, int> info = platform::link_info(path); info && info->kind != EntryKind::Folder)
    return fail(kLinkOrFile);
  if (Status<> made = platform::create_folders(path); !made)
    return fail(not_written_text(kSkillFolder, made.error()));
  Result<Folder, int> folder = Folder::open(path);
  if (!folder) {
    // Swapped for a link or a file since the look above.
    if (folder.error() == file_error::too_many_links() || folder.error() == file_error::not_a_folder())
      return fail(kLinkOrFile);
    return fail(file_error_text(kSkillFolder, folder.error()));
  }
  return std::move(*folder);
}

// Step 4.1: the folder of a previous file, when every folder on its way is a real folder.
std::optional<Folder> existing_folder(const Folder& skill_folder, const std::vector<std::string>& folders) {
  Result<Folder, int> current = skill_folder.duplicate();
  if (!current) return std::nullopt;
  for (const std::string& piece : folders) {
    Result<Folder, int> next = current->open_folder(piece);
    if (!next) return std::nullopt;
    current = std::move(next);
  }
  return std::move(*current);
}

// Step 4: deletes one previous file's own entry (a file or a link), if it is still there.
Status<> remove_previous_file(const Folder& skill_folder, const std::string& path) {
  const PathPieces pieces = split_path(path);
  const std::optional<Folder> folder = existing_folder(skill_folder, pieces.folders);
  if (!folder) return done;
  const std::optional<FileInfo> entry = look_at(*folder, pieces.name);
  if (!entry || entry->kind == EntryKind::Folder) return done;
  if (Status<int> removed = folder->remove_file(pieces.name);
      !removed && !file_error::is_not_found(removed.error())) {
    return fail(file_error_text(path, removed.error()));
  }
  return done;
}

// Step 5.1: enters the folders on a listed file's way, creating the missing ones.
Result<Folder> enter_or_create_folders(const Folder& skill_folder, const std::string& path,
                                       const std::vector<std::string>& folders) {
  Result<Folder, int> current = skill_folder.duplicate();
  if (!current) return fail(file_error_text(path, current.error()));
  for (const std::string& piece : folders) {
    Result<Folder, int> next = current->open_folder(piece);
    if (!next) {
      const int open_error = next.error();
      if (const std::optional<FileInfo> entry = look_at(*current, piece)) {
        if (entry->kind != EntryKind::Folder) {
          return fail("'" + piece + "' in the skill's folder is in the way of '" + path +
                      "': move it, then allow it again.");
        }
        return fail(file_error_text(path, open_error));  // a real folder that cannot be opened
      }
      if (Status<int> made = current->make_folder(piece); !made)
        return fail(file_error_text(path, made.error()));
      next = current->open_folder(piece);
      if (!next) return fail(file_error_text(path, next.error()));
    }
    current = std::move(next);
  }
  return std::move(*current);
}

// Step 5: writes one listed file through its temporary name and renames it into place.
Status<> write_listed_file(const Folder& skill_folder, const std::string& path, std::string_view bytes,
                           bool program) {
  const PathPieces pieces = split_path(path);
  ASSIGN_OR_RETURN(const Folder folder, enter_or_create_folders(skill_folder, path, pieces.folders));

  if (const std::optional<FileInfo> entry = look_at(folder, pieces.name);
      entry && entry->kind == EntryKind::Folder) {
    return fail("A folder is in the way of '" + path + "': move it, then allow it again.");
  }

  // The temporary name is fixed, so a leftover of an interrupted placement (or a link planted
  // under its name) is cleared first; the rename replaces a file or a link at the name, and a
  // link's target is never touched.
  platform::AtomicWriteOptions options;
  options.temporary_name = "." + pieces.name + ".orvanta-part";
  options.new_file_mode = program ? 0777 : 0666;
  options.keep_replaced_mode = false;  // a placed file's mode follows what it is now
  auto written = platform::write_file_atomically_at(
      folder, pieces.name, [bytes](const platform::ContentSink& put) { return put(bytes); }, options);
  if (!written) return fail(file_error_text(path, written.error().error_number));
  return done;
}

}  // namespace

std::string file_error_text(std::string_view path, int error_number) {
  return not_written_text(path, platform::os_error_text(error_number));
}

Status<> place_skill_files(std::string_view skill_dir, std::string_view cache_dir,
                           const std::vector<SyncedFile>& files,
                           const std::vector<SyncedFile>& previous_files,
                           const std::set<std::string>& program_paths) {
  ASSIGN_OR_RETURN(const Folder skill_folder, open_skill_folder(skill_dir));

  // Step 3: every content read and checked before the first change.
  std::vector<std::string> contents;
  contents.reserve(files.size());
  for (const SyncedFile& file : files) {
    const std::string not_as_listed = "'" + file.path + "' was not downloaded as listed.";
    if (!is_skill_relative_path(file.path)) return fail(not_as_listed);  // never placed outside
    Result<std::string> bytes = read_cache_entry(cache_dir, file.id);
    if (!bytes || !content_matches_id(*bytes, file.id)) return fail(not_as_listed);
    contents.push_back(std::move(*bytes));
  }

  // Step 4: what the previous placement left and the listing no longer has. The previous list
  // comes from the saved state, so a path that breaks the path rule is never used.
  std::set<std::string_view> listed;
  for (const SyncedFile& file : files) listed.insert(file.path);
  for (const SyncedFile& previous : previous_files) {
    if (listed.count(previous.path) != 0 || !is_skill_relative_path(previous.path)) continue;
    if (Status<> removed = remove_previous_file(skill_folder, previous.path); !removed) return removed;
  }

  // Step 5: every listed file written anew.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool program = program_paths.count(files[i].path) != 0;
    if (Status<> written = write_listed_file(skill_folder, files[i].path, contents[i], program); !written) {
      return written;
    }
  }
  return done;
}

}  // namespace orvanta::skills
