/*
 * Gives tests a randomly named scratch folder and small helpers to write, read and list files. The
 * constructor claims the folder, the other methods build paths from it, and the destructor removes
 * the tree. Paths given or returned as text are UTF-8 and are converted at each use.
 */
#include "testing/temp_dir.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/path_text.hpp"

namespace orvanta::testing {

TempDir::TempDir() {
  // A random name that nobody has taken yet: create_directory makes it only when it is new.
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 random(seed());
  // The array holds 36 characters plus the ending zero, so sizeof is 37 and the last index is 35.
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "orvanta-test-";
    for (int i = 0; i < 10; ++i) name += kLetters[letter(random)];
    std::error_code error;
    // False for a taken name and for an error alike; either way the next attempt draws a new name.
    if (std::filesystem::create_directory(base / name, error)) {
      std::filesystem::permissions(base / name, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      path_ = base / name;
      return;
    }
  }
  throw std::runtime_error("no new temporary folder could be made");
}

std::string TempDir::str() const { return platform::utf8_from_path(path_); }

std::string TempDir::at(std::string_view relative) const {
  return platform::utf8_from_path(path_ / platform::path_from_utf8(relative));
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Make every folder writable again first, so tests that take rights away still clean up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so without the second test a link could change the rights of a
    // folder outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view relative, std::string_view content) const {
  const auto target = path_ / platform::path_from_utf8(relative);
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return platform::utf8_from_path(target);
}

std::string read_file(const std::string& path) {
  std::ifstream in(platform::path_from_utf8(path), std::ios::binary);
  std::ostringstream buffer;
  // A missing or empty file adds nothing, so both read as an empty string.
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  // Throws when the folder cannot be opened; the order of entries is unspecified, hence the sort
  // below.
  for (const auto& entry : std::filesystem::directory_iterator(platform::path_from_utf8(folder)))
    names.push_back(platform::utf8_from_path(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace orvanta::testing
