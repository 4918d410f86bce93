// Metadata queries on single file-system entries, behind an interface so that the rules built on
// them run against the real file system of this host or against an in-memory Windows one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::platform {

// Windows facts that the rules over entries need.
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kReparseTagNameSurrogate = 0x20000000;  // set for links
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;   // a junction
inline constexpr std::uint32_t kReparseTagAppExecLink = 0x8000001B;  // an app execution alias
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorCantAccessFile = 1920;       // the entry cannot be opened through
inline constexpr int kErrorCantResolveFilename = 1921;  // too many links on the way

enum class EntryKind { File, Folder, Other };

struct EntryMetadata {
  // File or Folder as the platform tells them. POSIX: a regular file, a folder, anything else
  // (a link that was not followed, a device, a pipe) is Other. Windows: Folder when the entry has
  // the directory attribute, else File (links included; see is_link).
  EntryKind kind = EntryKind::Other;
  // POSIX: a symbolic link. Windows: a reparse point whose tag has the name-surrogate bit
  // (symbolic links and junctions). Never set by a query that follows links on POSIX.
  bool is_link = false;
  std::uint32_t attributes = 0;   // Windows file attributes; 0 on POSIX
  std::uint32_t reparse_tag = 0;  // Windows reparse tag; 0 when the entry is no reparse point
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point last_write{};
  bool executable = false;  // POSIX: any of the three execute bits; false on Windows

  bool is_reparse_point() const { return (attributes & kAttributeReparsePoint) != 0; }
};

// A query's answer: the metadata, or the system's error number (errno on POSIX, a Windows error
// code on Windows).
using ProbeResult = Result<EntryMetadata, int>;

class FileProbe {
 public:
  virtual ~FileProbe() = default;
  // The entry that `path` leads to, following links.
  virtual ProbeResult metadata(std::string_view path) const = 0;
  // The entry `path` names itself, not following a link in its last component.
  virtual ProbeResult link_metadata(std::string_view path) const = 0;
  // Following links: whether the file's first two bytes are "#!".
  virtual Result<bool, int> starts_with_hash_bang(std::string_view path) const = 0;
};

// The file system of this host. Safe to use from any thread.
const FileProbe& host_file_probe();

// Following links, the entry exists and is neither a folder nor a link (on POSIX: a regular
// file). An entry that cannot be opened through (Windows error 1920) and is itself a reparse point
// without the name-surrogate bit, like an app execution alias, counts by its own attributes.
bool is_regular_file(const FileProbe& probe, std::string_view path);

}  // namespace orvanta::platform
