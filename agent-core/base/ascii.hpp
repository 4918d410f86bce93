// ASCII-only case rules, for the places that compare letters without regard to case but leave
// every other character as it is (drive letters, extensions, header names, host names,
// NTFS-style lookups).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta::ascii {

constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string to_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = to_lower(c);
  return lowered;
}

inline std::string to_upper(std::string_view text) {
  std::string raised(text);
  for (char& c : raised) c = to_upper(c);
  return raised;
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

}  // namespace orvanta::ascii
