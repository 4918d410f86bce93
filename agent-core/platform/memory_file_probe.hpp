// An in-memory Windows file system for tests of the Windows rules: entries are declared by
// Windows path and answered with Windows attributes, reparse tags and error codes.
//
// Lookups follow the Windows path rules ('\' and '/' alike, repeated separators one, "." skipped,
// ".." taken back lexically as the system does before it reaches the file system) and, as on
// NTFS, ignore the case of ASCII letters in every name; other characters compare exactly. Only
// absolute paths can be looked up: the probe has no working folder.
//
// Declaring an entry declares its missing parent folders too. Links and junctions are followed
// wherever they stand in a path; a link's target may be absolute or relative to the link's
// folder. Declare everything before the probe is shared; lookups never change it.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_probe.hpp"

namespace orvanta::platform {

class MemoryFileProbe final : public FileProbe {
 public:
  using Time = std::chrono::system_clock::time_point;

  // Each throws std::invalid_argument for a path that is not absolute or names no entry (a root).
  void add_file(std::string_view path, std::string_view content = {}, Time last_write = {});
  void add_folder(std::string_view path);
  // A symbolic link; `to_folder` makes it a folder link (it then carries the directory attribute).
  void add_symlink(std::string_view path, std::string_view target, bool to_folder = false);
  void add_junction(std::string_view path, std::string_view target);
  // A file that is a reparse point with `tag` (no name-surrogate bit expected) and that fails
  // with `follow_error` when opened through, like a cloud placeholder whose provider is away.
  void add_reparse_point(std::string_view path, std::uint32_t tag, int follow_error);
  // An app execution alias: such a reparse point that fails with error 1920.
  void add_app_alias(std::string_view path);

  ProbeResult metadata(std::string_view path) const override;
  ProbeResult link_metadata(std::string_view path) const override;
  Result<bool, int> starts_with_hash_bang(std::string_view path) const override;

 private:
  enum class Type { File, Folder, Symlink, FolderSymlink, Junction, ReparsePoint };
  struct Entry {
    Type type = Type::Folder;
    std::string content;
    std::string target;  // links: the target as declared
    Time last_write{};
    std::uint32_t tag = 0;  // ReparsePoint: its tag and the error of opening it through
    int follow_error = 0;
  };
  // A normalised absolute path: the root (prefix and separator, letters folded) and the names.
  struct Location {
    std::string root;
    std::vector<std::string> names;
  };
  static std::optional<Location> locate(std::string_view path);
  static std::string key_of(const Location& location, std::size_t name_count);
  static EntryMetadata metadata_of(const Entry& entry);
  void add(std::string_view path, Entry entry);
  Result<const Entry*, int> find(std::string_view path, bool follow_last) const;
  Result<const Entry*, int> walk(Location location, bool follow_last, int hops) const;

  std::map<std::string, Entry> entries_;  // by key_of; roots are entries too
};

}  // namespace orvanta::platform
