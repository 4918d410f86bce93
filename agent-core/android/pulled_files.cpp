/*
 * Gives each pulled file a name of its own and cleans up when the pull fails. PulledFile::reserve
 * makes the folder and creates an empty file under the first free name; adb then writes to
 * temporary(), and keep() moves that over the reserved name. The flag kept_ decides what the
 * destructor does: while it is false, both files are removed.
 */
#include "android/pulled_files.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "android/pulled_files_system.hpp"
#include "base/digest.hpp"
#include "base/error_text.hpp"
#include "base/text.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"

namespace orvanta::android {
namespace {

constexpr std::string_view kNotInFileNames = "/\\:*?\"<>|";

std::string could_not_download(std::string_view why) {
  return "It could not be downloaded: " + std::string(why);
}

}  // namespace

std::string download_folder(std::string_view home) {
  return platform::join_path(platform::join_path(home, "Downloads"), "Orvanta");
}

std::string clean_file_name(std::string_view name) {
  std::string cleaned;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = text::next_char(name, pos);
    // The test for ASCII must come before the cast, which keeps only the low byte: U+012F would
    // otherwise turn into 0x2F, a slash, and be replaced.
    const bool refused = text::is_control_char(c) ||
                         (c < 0x80 && kNotInFileNames.find(static_cast<char>(c)) != std::string_view::npos);
    text::append_utf8(cleaned, refused ? U'_' : c);
  }
  // These names would stand for the folder itself or its parent, or for no file at all.
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return "file";
  return cleaned;
}

std::string numbered_name(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  const std::size_t dot = name.rfind('.');
  // For n = 2, "archive.tar.gz" becomes "archive.tar (2).gz" and ".profile" becomes ".profile
  // (2)".
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

std::string make_download_folder(std::string_view error) {
  return "Downloads\\Orvanta could not be made: " + std::string(error);
}

PulledFile::PulledFile(std::string path, std::string temporary)
    : path_(std::move(path)), temporary_(std::move(temporary)) {}

PulledFile::PulledFile(PulledFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), kept_(other.kept_) {
  other.kept_ = true;  // the moved-from object owns nothing any more
}

PulledFile::~PulledFile() { discard(); }

Result<PulledFile> PulledFile::reserve(std::string_view home, std::string_view phone_name) {
  const std::string folder = download_folder(home);
  std::error_code made;
  std::filesystem::create_directories(platform::path_from_utf8(folder), made);
  if (made) return fail(make_download_folder(error_text(made)));

  const std::string name = clean_file_name(phone_name);
  // Creating the file is itself the test for a free name, so two pulls at once cannot get the same
  // one. A taken name moves on to the next number; another error ends the search at once.
  for (int n = 1; n <= kMaxDownloadNumber; ++n) {
    std::string candidate = platform::join_path(folder, numbered_name(name, n));
    // Created exclusively: a name that exists, even as a dangling link, is never taken over.
    const Result<bool> reserved = pulled_system::create_exclusively(candidate);
    if (!reserved) return fail(could_not_download(reserved.error()));
    if (*reserved) {
      // The temporary file lies in the same folder, so keep() can rename it without copying
      // between volumes.
      return PulledFile(std::move(candidate),
                        platform::join_path(folder, ".orvanta-pull-" + random_hex_id() + ".part"));
    }
  }
  return fail(could_not_download(folder + " already holds " + name + " and every numbered name up to " +
                                 std::to_string(kMaxDownloadNumber) + "."));
}

void PulledFile::discard() noexcept {
  if (kept_) return;
  // Removal is tried once and its errors are dropped, since this runs in the destructor.
  kept_ = true;
  std::error_code ignored;
  // adb may have left a partial file there, or a folder when the phone path named one.
  std::filesystem::remove_all(platform::path_from_utf8(temporary_), ignored);
  pulled_system::remove_file(path_);
}

}  // namespace orvanta::android
