// The system's side of the log sinks: one output (the standard error stream or a file) and its
// writes. Used under the sink's lock only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanta::log {

class Output {
 public:
  static Output standard_error();  // not closed by the Output
  // Opens `path` (UTF-8) for writing, emptied or made, not handed to child processes.
  static std::optional<Output> open_file(std::string_view path);

  Output(Output&& other) noexcept;
  Output& operator=(Output&&) = delete;
  Output(const Output&) = delete;
  ~Output();

  // Writes all of `bytes`, going on after a partial write; false when the system refused.
  bool write_all(std::string_view bytes);
  // Pushes a file's written bytes to the disk; nothing for the standard error stream.
  void flush();

 private:
  Output(std::intptr_t handle, bool owned) : handle_(handle), owned_(owned) {}

  std::intptr_t handle_;  // a file descriptor, or a Windows HANDLE
  bool owned_;
};

}  // namespace orvanta::log
