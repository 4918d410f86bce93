/*
 * Answers file queries from a map of declared entries, whose keys are lower-cased, normalised
 * Windows paths. Declarations and lookups both pass through locate and key_of, so two spellings of
 * one path meet at the same key. A query goes through find to walk, which checks the path name by
 * name from its root and starts again at the target whenever it has to follow a link. The entry it
 * reaches is then turned into attributes and a reparse tag, or the walk's Windows error code is
 * passed on.
 */
#include "platform/memory_file_probe.hpp"

#include <stdexcept>

#include "base/ascii.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::platform {
namespace {

// Links followed in one lookup before it gives up, as the system does.
constexpr int kMaxLinkHops = 63;

// Plain and verbatim prefixes fold to one root, so "C:\" and "\\?\C:\" both give "c:\" and share
// their entries. The root ends in a separator, which key_of relies on when it appends the first
// name.
std::string folded_root(const windows_path::PathParts& parts) {
  using windows_path::PrefixKind;
  switch (parts.kind) {
    case PrefixKind::Disk:
    case PrefixKind::VerbatimDisk: return std::string(1, ascii::to_lower(parts.drive)) + ":\\";
    case PrefixKind::Unc:
    case PrefixKind::VerbatimUnc:
      return "\\\\" + ascii::to_lower(parts.server) + "\\" + ascii::to_lower(parts.share) + "\\";
    case PrefixKind::Device:
    case PrefixKind::Verbatim: return "\\\\.\\" + ascii::to_lower(parts.device) + "\\";
    case PrefixKind::None: break;
  }
  return {};
}

}  // namespace

std::optional<MemoryFileProbe::Location> MemoryFileProbe::locate(std::string_view path) {
  if (!windows_path::is_absolute(path)) return std::nullopt;
  const windows_path::PathParts parts = windows_path::parse(path);
  Location location{folded_root(parts), {}};
  for (std::string_view name : parts.names) {
    if (name == ".") continue;
    if (name == "..") {
      // At the root ".." has nothing to take back and is dropped: "C:\a\..\..\b" becomes "c:\b".
      // Links are not consulted here, so ".." after a link removes the link's own name.
      if (!location.names.empty()) location.names.pop_back();
      continue;
    }
    location.names.push_back(ascii::to_lower(name));
  }
  return location;
}

// The key of the first name_count names: for "C:\a\b", 0 gives "c:\", 1 gives "c:\a" and 2 gives
// "c:\a\b". Walking and declaring parents both use these prefixes.
std::string MemoryFileProbe::key_of(const Location& location, std::size_t name_count) {
  std::string key = location.root;
  for (std::size_t i = 0; i < name_count; ++i) {
    if (i > 0) key += '\\';
    key += location.names[i];
  }
  return key;
}

EntryMetadata MemoryFileProbe::metadata_of(const Entry& entry) {
  EntryMetadata metadata;
  metadata.last_write = entry.last_write;
  switch (entry.type) {
    case Type::File:
      metadata.attributes = kAttributeArchive;
      metadata.size = entry.content.size();
      break;
    case Type::Folder: metadata.attributes = kAttributeDirectory; break;
    case Type::Symlink:
      metadata.attributes = kAttributeArchive | kAttributeReparsePoint;
      metadata.reparse_tag = kReparseTagSymlink;
      break;
    case Type::FolderSymlink:
      metadata.attributes = kAttributeDirectory | kAttributeReparsePoint;
      metadata.reparse_tag = kReparseTagSymlink;
      break;
    case Type::Junction:
      metadata.attributes = kAttributeDirectory | kAttributeReparsePoint;
      metadata.reparse_tag = kReparseTagMountPoint;
      break;
    case Type::ReparsePoint:
      metadata.attributes = kAttributeArchive | kAttributeReparsePoint;
      metadata.reparse_tag = entry.tag;
      break;
  }
  // The kind follows the directory attribute, so a junction or folder link looked at without
  // following it is a Folder and a link at once.
  metadata.kind = (metadata.attributes & kAttributeDirectory) != 0 ? EntryKind::Folder : EntryKind::File;
  // A reparse point counts as a link only if its tag has the name-surrogate bit; any other tag
  // leaves it a plain entry with a tag.
  metadata.is_link = metadata.is_reparse_point() && (metadata.reparse_tag & kReparseTagNameSurrogate) != 0;
  return metadata;
}

void MemoryFileProbe::add(std::string_view path, Entry entry) {
  const std::optional<Location> location = locate(path);
  if (!location || location->names.empty()) {
    throw std::invalid_argument("not an absolute path of an entry: " + std::string(path));
  }
  // A default Entry is a folder, and try_emplace leaves an existing entry alone, so declaring
  // something beneath a path does not turn an earlier link or file there into a folder.
  entries_.try_emplace(location->root, Entry{});
  for (std::size_t count = 1; count < location->names.size(); ++count) {
    entries_.try_emplace(key_of(*location, count), Entry{});
  }
  // The named entry itself is assigned, so a second declaration of the same path replaces the
  // first.
  entries_[key_of(*location, location->names.size())] = std::move(entry);
}

void MemoryFileProbe::add_file(std::string_view path, std::string_view content, Time last_write) {
  add(path, Entry{Type::File, std::string(content), {}, last_write, 0, 0});
}

void MemoryFileProbe::add_folder(std::string_view path) { add(path, Entry{Type::Folder, {}, {}, {}, 0, 0}); }

void MemoryFileProbe::add_symlink(std::string_view path, std::string_view target, bool to_folder) {
  add(path, Entry{to_folder ? Type::FolderSymlink : Type::Symlink, {}, std::string(target), {}, 0, 0});
}

void MemoryFileProbe::add_junction(std::string_view path, std::string_view target) {
  add(path, Entry{Type::Junction, {}, std::string(target), {}, 0, 0});
}

void MemoryFileProbe::add_reparse_point(std::string_view path, std::uint32_t tag, int follow_error) {
  add(path, Entry{Type::ReparsePoint, {}, {}, {}, tag, follow_error});
}

void MemoryFileProbe::add_app_alias(std::string_view path) {
  add_reparse_point(path, kReparseTagAppExecLink, kErrorCantAccessFile);
}

Result<const MemoryFileProbe::Entry*, int> MemoryFileProbe::find(std::string_view path,
                                                                 bool follow_last) const {
  std::optional<Location> location = locate(path);
  if (!location) return fail(kErrorPathNotFound);
  return walk(std::move(*location), follow_last, 0);
}

// Follows a link by building a new location and starting over from its root. With a junction
// "C:\j" to "D:\t", looking up "C:\j\x" meets the link at i = 0 and walks "d:\t\x" with hops 1.
// Without names the loop is skipped and the root entry is the answer.
Result<const MemoryFileProbe::Entry*, int> MemoryFileProbe::walk(Location location, bool follow_last,
                                                                 int hops) const {
  const auto root = entries_.find(location.root);
  if (root == entries_.end()) return fail(kErrorPathNotFound);
  const Entry* current = &root->second;
  const std::size_t count = location.names.size();
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    const auto found = entries_.find(key_of(location, i + 1));
    // Windows tells a missing last name (file not found) from a missing folder on the way (path
    // not found), and callers see the same difference.
    if (found == entries_.end()) return fail(last ? kErrorFileNotFound : kErrorPathNotFound);
    const Entry& entry = found->second;
    // Names before the last are followed regardless of follow_last, which only decides about the
    // final entry.
    const bool follow = !last || follow_last;
    // link_metadata can still describe such an entry as the last name, while metadata gets the
    // error it was declared with.
    if (follow && entry.type == Type::ReparsePoint) return fail(entry.follow_error);
    if (follow &&
        (entry.type == Type::Symlink || entry.type == Type::FolderSymlink || entry.type == Type::Junction)) {
      // The count is carried through the recursion, so links that lead to each other end here: 63
      // are followed and the next one fails.
      if (hops >= kMaxLinkHops) return fail(kErrorCantResolveFilename);
      // key_of with i names is the folder that holds the link, so target "t" of "C:\a\l" becomes
      // "c:\a\t"; locate then resolves any ".." in it.
      const std::string target = windows_path::is_absolute(entry.target)
                                     ? entry.target
                                     : windows_path::join(key_of(location, i), entry.target);
      std::optional<Location> next = locate(target);
      if (!next) return fail(kErrorPathNotFound);
      // The names after the link still have to be walked, now beneath its target.
      next->names.insert(next->names.end(), location.names.begin() + static_cast<std::ptrdiff_t>(i + 1),
                         location.names.end());
      return walk(std::move(*next), follow_last, hops + 1);
    }
    // A file cannot have entries below it, so the path breaks off here even if a longer key was
    // declared.
    if (!last && entry.type == Type::File) return fail(kErrorPathNotFound);
    current = &entry;
  }
  return current;
}

ProbeResult MemoryFileProbe::metadata(std::string_view path) const {
  ASSIGN_OR_RETURN(const auto entry, find(path, true));
  return metadata_of(*entry);
}

ProbeResult MemoryFileProbe::link_metadata(std::string_view path) const {
  ASSIGN_OR_RETURN(const auto entry, find(path, false));
  return metadata_of(*entry);
}

// A folder is refused, as it has no content to read. Content shorter than two bytes, even empty,
// gives false rather than an error, since substr returns what there is.
Result<bool, int> MemoryFileProbe::starts_with_hash_bang(std::string_view path) const {
  ASSIGN_OR_RETURN(const auto entry, find(path, true));
  if (entry->type != Type::File) return fail(kErrorAccessDenied);
  return entry->content.substr(0, 2) == "#!";
}

}  // namespace orvanta::platform
