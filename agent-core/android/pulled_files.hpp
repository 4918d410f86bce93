// Where files pulled from a phone are kept on this PC: the folder Downloads/Orvanta in the home
// folder, under a cleaned name that never replaces a file already there.
//
// A pull reserves its name by creating it exclusively, lets adb write a temporary file beside it
// and renames that into place only when the pull succeeded; a failed or abandoned pull leaves
// neither file behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::android {

// The most numbered names tried for one file: "report (2).pdf" up to "report (9999).pdf".
inline constexpr int kMaxDownloadNumber = 9999;

// The folder for pulled files: the home folder, Downloads, Orvanta.
std::string download_folder(std::string_view home);

// Each '/', '\', control character (U+0000 to U+001F, U+007F to U+009F) and each of : * ? " < > |
// becomes '_'; a name that is then empty, "." or ".." becomes "file".
std::string clean_file_name(std::string_view name);

// The n-th name tried for a cleaned name: the name itself for 1, else "{stem} ({n}){extension}",
// the extension being the part from the last '.' when that is not the first character.
std::string numbered_name(std::string_view name, int n);

// "Downloads\Orvanta could not be made: {}" with the system's error text.
std::string make_download_folder(std::string_view error);

// A name reserved in the download folder for one pull, and the temporary file adb writes.
// Dropping it before keep() removes both, so an abandoned pull leaves nothing.
class PulledFile {
 public:
  PulledFile(PulledFile&& other) noexcept;
  PulledFile& operator=(PulledFile&&) = delete;
  PulledFile(const PulledFile&) = delete;
  PulledFile& operator=(const PulledFile&) = delete;
  ~PulledFile();

  // Creates the download folder with its parents, then reserves the first free numbered name
  // of the cleaned phone file name by creating it exclusively. The error is the failure text.
  static Result<PulledFile> reserve(std::string_view home, std::string_view phone_name);

  const std::string& path() const { return path_; }            // where the file ends up
  const std::string& temporary() const { return temporary_; }  // where adb writes it

  // True when adb left a regular file (not a folder, not a link) at the temporary name.
  bool temporary_is_file() const;

  // Renames the temporary file over the reserved name; the file then stays. The error is the
  // system's text.
  Status<> keep();

 private:
  PulledFile(std::string path, std::string temporary);
  void discard() noexcept;

  std::string path_;
  std::string temporary_;
  bool kept_ = false;
};

// The size of a file in bytes, or none when it cannot be read.
std::optional<std::uint64_t> file_size(std::string_view path);

// The whole file when it holds at most `max_bytes`; none when it is larger or cannot be read.
std::optional<std::string> read_file_up_to(std::string_view path, std::uint64_t max_bytes);

}  // namespace orvanta::android
