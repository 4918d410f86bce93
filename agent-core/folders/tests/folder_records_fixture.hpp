// The folder record tests' fixture: a folder "Reports" inside a fresh temporary folder, the
// refusal texts, and helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "folders/folder_records.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::folders {

using state::Folder;
using state::Mode;
namespace fs = std::filesystem;

// The tests compare these texts whole, so any change to a refusal's wording must be made here as
// well.
inline constexpr const char* kTooMany = "At most 20 folders: remove one first.";
inline constexpr const char* kNotFull = "Pick the folder: its full path is needed.";
inline constexpr const char* kTooLong = "That folder's path is longer than 1000 characters.";
inline constexpr const char* kHereAlready = "That folder is here already.";
inline constexpr const char* kBadName = "A folder's name is one line of at most 60 characters.";
inline constexpr const char* kBadMode =
    "A folder's permission is read (read only) or write (read and write).";
inline constexpr const char* kBadDescription = "Say what the folder holds in at most 1000 characters.";

inline std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

inline bool is_lower_hex_id(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Every record made here has the same id, so these tests can tell stored folders apart by path
// alone.
inline Folder shared(std::string path) {
  return Folder{repeat("0", 32), "Shared", std::move(path), Mode::Read, ""};
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// temporary folder holding only an empty "Reports".
class NewFolder : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_.path() / "Reports"); }

  // A real folder under the temporary folder whose whole path is `total` characters long, its
  // components after the temporary folder made of two-byte characters.
  std::string deep_folder(std::size_t total) const {
    std::string path = dir_.str();
    std::size_t chars = text_chars(path);
    while (chars < total) {
      // Each round adds a separator and up to 100 characters. With 203 to go, two rounds add 101
      // each and leave 1; a separator alone could not fill that as a name, so "x" lengthens the
      // last component instead. A component thus stays within 201 bytes, below the usual 255-byte
      // limit for a name.
      const std::size_t room = total - chars;
      if (room == 1) {
        path += "x";
        break;
      }
      const std::size_t length = std::min<std::size_t>(room - 1, 100);
      path += "/" + repeat("\u00e9", length);
      chars += 1 + length;
    }
    fs::create_directories(platform::path_from_utf8(path));
    return path;
  }

  static std::size_t text_chars(const std::string& utf8) {
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so the two bytes of
    // U+00E9 count as one.
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    return count;
  }

  std::string reports() const { return dir_.at("Reports"); }

  testing::TempDir dir_;
};

}  // namespace orvanta::folders
