// A file of this PC that adb sends to a phone (android_push, android_install), opened once: the
// file that was checked is the file that is sent. adb opens files by name, so it is given a name
// that cannot lead elsewhere. On POSIX that is a link in a private folder of the agent's own,
// named like the file, to the descriptor that adb inherits as its standard input: whatever
// happens to the file's path after the open (a folder on it swapped for a link), adb reads the
// opened file. On Windows it is the file's own path, which the open file holds in place: it is
// held without sharing writes or deletes, so neither the file nor a folder above it can be
// changed, renamed or replaced until adb has read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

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
  // Removes the name and its private folder (POSIX); the file is closed.
  ~SentFile();

  // The name to give adb; on POSIX it leads to the opened file only in a process whose standard
  // input is descriptor().
  const std::string& path() const { return path_; }
  // The descriptor adb must have as its standard input; -1 (the null device) on Windows.
  int descriptor() const;

 private:
  SentFile(std::intptr_t file, std::string folder, std::string path);

  std::intptr_t file_;  // a file descriptor or a Windows HANDLE; -1 once moved from
  std::string folder_;  // the private folder of the name (POSIX)
  std::string path_;
};

}  // namespace orvanta::android
