// A file of this PC that adb sends to a phone (android_push, android_install), opened once: the
// file that was checked is the file that is sent. adb opens files by name, so it is given a name
// that cannot lead elsewhere: a link in a private folder of the agent's own, named like the file,
// to the descriptor that adb inherits as its standard input. Whatever happens to the file's path
// after the open (a folder on it swapped for a link), adb reads the opened file.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/unique_fd.hpp"

namespace orvanta::android {

class SentFile {
 public:
  // Opens `canonical_path` (a path without links) for reading without following a link anywhere
  // on it, and makes the name for adb: `name` (the file's name as the call gave it) in a private
  // temporary folder. Fails with `not_a_file` when it is not a regular file (or nothing is
  // there); with "The file could not be opened for adb: {}" and the system's text when it cannot
  // be opened otherwise (a component that has become a link among them) or the name cannot be
  // made.
  static Result<SentFile> open(std::string_view canonical_path, std::string_view name,
                               std::string_view not_a_file);

  SentFile(SentFile&& other) noexcept;
  SentFile& operator=(SentFile&&) = delete;
  SentFile(const SentFile&) = delete;
  SentFile& operator=(const SentFile&) = delete;
  // Removes the name and its private folder; the descriptor is closed.
  ~SentFile();

  // The name to give adb; it leads to the opened file only in a process whose standard input
  // is descriptor().
  const std::string& path() const { return path_; }
  int descriptor() const { return file_.get(); }

 private:
  SentFile(platform::UniqueFd file, std::string folder, std::string path);

  platform::UniqueFd file_;
  std::string folder_;  // empty once moved from
  std::string path_;
};

}  // namespace orvanta::android
