// Windows path syntax as pure text rules, usable and testable on every platform.
//
// '\' and '/' both separate components. A path may start with a prefix: a drive ("C:"), a UNC
// share ("\\server\share"), a device ("\\.\name") or a verbatim path ("\\?\..."); inside a verbatim
// path only '\' separates and nothing is normalised.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/path_flavor.hpp"

namespace orvanta::platform::windows_path {

enum class PrefixKind {
  None,          // tool, \tools\tool.exe
  Disk,          // C:
  Unc,           // \\server\share
  Device,        // \\.\name
  Verbatim,      // \\?\name
  VerbatimDisk,  // \\?\C:
  VerbatimUnc,   // \\?\UNC\server\share
};

// A path taken apart. Views point into the parsed text.
struct PathParts {
  PrefixKind kind = PrefixKind::None;
  std::string_view prefix;  // the prefix as written, empty when there is none
  char drive = 0;           // Disk, VerbatimDisk: the drive letter as written
  std::string_view server;  // Unc, VerbatimUnc: the server and share names
  std::string_view share;
  std::string_view device;  // Device, Verbatim: the name after "\\.\" or "\\?\"
  bool rooted = false;      // a root separator follows the prefix (always for UNC, device and verbatim)
  // The names after the prefix and root: empty components dropped, "." dropped unless it starts a
  // path without a root (kept everywhere in a verbatim path); ".." kept as written.
  std::vector<std::string_view> names;
};

bool is_separator(char c);
PathParts parse(std::string_view path);

// A drive letter, a colon and a separator; or a UNC share, "\\?\..." or "\\.\...".
bool is_absolute(std::string_view path);
// Exactly one plain name: no drive, no root, no separator between two names (trailing
// separators do not count), not "." or "..".
bool is_bare_name(std::string_view path);
// Component equality: '\' and '/' alike, repeated separators one, a trailing separator and "."
// components after the first ignored, drive letters without regard to case, all else exact.
bool same_path(std::string_view a, std::string_view b);
std::string join(std::string_view folder, std::string_view name);
// "src\main.rs" onto "C:\Users\a" gives "C:\Users\a\src\main.rs"; "\temp\a.txt" gives
// "C:\temp\a.txt"; "D:notes.txt" and every full path replace the base.
std::string push(std::string_view base, std::string_view path);
std::string file_name(std::string_view path);
std::optional<std::string_view> extension(std::string_view path);

// The entries of a PATH-style text: ';' separates, except between double quotes; quotes that
// enclose a whole entry are not part of it (they let it hold ';'), any other double quote is
// kept in the entry. Empty entries are kept.
std::vector<std::string> split_search_path(std::string_view text);
// Entries joined with ';', an entry holding ';' written in double quotes; an entry holding a
// double quote cannot be written.
Result<std::string> join_search_path(const std::vector<std::string>& entries);

const PathFlavor& flavor();

}  // namespace orvanta::platform::windows_path
