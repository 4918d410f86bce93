// A file opened for reading, read in pieces: the file tools read through it so that they can
// check what the path leads to before reading, and stop between pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "platform/file.hpp"
#include "platform/file_probe.hpp"

namespace orvanta::platform {

class ReadableFile {
 public:
  // Opens `path` for reading, following links. Opening never waits for a writer (a named pipe
  // opens at once). The error is the system's error number.
  static Result<ReadableFile, int> open(std::string_view path);

  // What the open file is: its kind (File for a regular file, Folder, Other) and size.
  Result<EntryMetadata, int> metadata() const;

  // Reads up to `size` bytes into `buffer`; 0 at the end of the file.
  Result<std::size_t, int> read(char* buffer, std::size_t size) { return file_.read(buffer, size); }

 private:
  explicit ReadableFile(File file) : file_(std::move(file)) {}
  File file_;
};

}  // namespace orvanta::platform
