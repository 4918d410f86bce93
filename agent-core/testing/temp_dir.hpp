// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const;  // as UTF-8
  // The path of `relative` (UTF-8) inside the folder.
  std::string at(std::string_view relative) const;
  // Writes `content` to `relative` (parents created) and gives its path.
  std::string write(std::string_view relative, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::string& path);

// The names of the entries of `folder` (UTF-8), sorted.
std::vector<std::string> names_in(const std::string& folder);

}  // namespace orvanta::testing
