#include "android/pulled_files.hpp"

#include "base/text.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::android {
namespace {

constexpr std::string_view kNotInFileNames = "/\\:*?\"<>|";

}  // namespace

std::string download_folder(std::string_view home) {
  return platform::join_path(platform::join_path(home, "Downloads"), "Orvanta");
}

std::string clean_file_name(std::string_view name) {
  std::string cleaned;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = text::next_char(name, pos);
    const bool refused = text::is_control_char(c) ||
                         (c < 0x80 && kNotInFileNames.find(static_cast<char>(c)) != std::string_view::npos);
    text::append_utf8(cleaned, refused ? U'_' : c);
  }
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return "file";
  return cleaned;
}

std::string numbered_name(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

std::string make_download_folder(std::string_view error) {
  return "Downloads\\Orvanta could not be made: " + std::string(error);
}

}  // namespace orvanta::android
