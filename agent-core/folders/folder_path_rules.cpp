/*
 * Turns the text of a relative path into the names to append to a shared folder, judging the text
 * alone without touching the disk. split_folder_path refuses what could leave the folder by its
 * spelling and, under the Windows rules, streams and device names. It drops trailing separators
 * and points, so names_a_folder reads the same text again to tell whether a folder was asked for.
 * Links are not seen here: the caller must still resolve the joined path.
 */
#include "folders/folder_path_rules.hpp"

#include <array>

#include "base/ascii.hpp"
#include "base/text.hpp"

namespace orvanta::folders {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A drive prefix: a letter and a colon at the start ("C:", "C:reports").
bool starts_with_drive(std::string_view name) {
  return name.size() >= 2 && ascii::is_letter(name[0]) && name[1] == ':';
}

}  // namespace

bool is_windows_device_name(std::string_view name) {
  // Windows drops trailing points and blanks, and a device name keeps its meaning before any
  // extension: "nul", "NUL.txt", "con .log" and "COM1..." are all devices.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  if (const std::size_t point = name.find('.'); point != std::string_view::npos) name = name.substr(0, point);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kPlain) {
    if (ascii::equal_ignoring_case(name, device)) return true;
  }
  if (name.size() < 4 || (!ascii::equal_ignoring_case(name.substr(0, 3), "COM") &&
                          !ascii::equal_ignoring_case(name.substr(0, 3), "LPT"))) {
    return false;
  }
  const std::string_view number = name.substr(3);
  // Exactly one digit counts: "COM1" is a device, "COM10" an ordinary name.
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
  // Superscript one, two and three count as digits here too.
  return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

Result<std::vector<std::string>> split_folder_path(std::string_view text, PathRules rules) {
  const std::string_view trimmed = text::trim(text);
  std::vector<std::string> names;
  if (trimmed.empty()) return names;
  // Must come before the loop, which skips empty names and would turn "/etc" into the plain name
  // "etc".
  if (is_separator(trimmed.front())) return fail(std::string(kInsidePathText));
  if (trimmed.find('\0') != std::string_view::npos)
    return fail("A path inside a folder holds no NUL character.");
  std::size_t at = 0;
  bool first = true;
  // With <=, a trailing separator gives one last empty name, which is skipped: "a//b/" yields a
  // and b. The loop ends because at moves past the size.
  while (at <= trimmed.size()) {
    std::size_t end = at;
    while (end < trimmed.size() && !is_separator(trimmed[end])) ++end;
    const std::string_view name = trimmed.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") {
      first = false;
      continue;
    }
    // ".." is refused even where it would stay inside, as in "a/../b". The drive check is for the
    // first name only; the Windows rules below refuse a colon in any name.
    if (name == ".." || (first && starts_with_drive(name))) return fail(std::string(kInsidePathText));
    first = false;
    if (rules == PathRules::Windows) {
      if (name.find(':') != std::string_view::npos) {
        return fail(
            "'" + std::string(name) +
            "' holds a ':', which would name a stream of a file: give a plain path inside the folder.");
      }
      if (is_windows_device_name(name)) {
        return fail("'" + std::string(name) +
                    "' names a device on Windows, not a file: choose another name.");
      }
    }
    names.emplace_back(name);
  }
  return names;
}

// True for "docs/", "docs/." and ".", false for "docs" and for empty text. resolve_in_folder uses
// it to refuse "a.txt/" when a.txt is a file.
bool names_a_folder(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return false;
  if (is_separator(trimmed.back())) return true;
  std::size_t start = trimmed.size();
  while (start > 0 && !is_separator(trimmed[start - 1])) --start;
  return trimmed.substr(start) == ".";
}

PathRules host_path_rules() {
#ifdef _WIN32
  return PathRules::Windows;
#else
  return PathRules::Posix;
#endif
}

}  // namespace orvanta::folders
