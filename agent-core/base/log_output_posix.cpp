// The log's outputs as file descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/log_output.hpp"

namespace orvanta::log {

namespace {
int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

Output Output::standard_error() { return Output(STDERR_FILENO, false); }

std::optional<Output> Output::open_file(std::string_view path) {
  // An embedded NUL would cut the C string short: "a\0b" would open "a".
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string text(path);
  // O_APPEND puts each write at the file's current end. The mode counts only when the file is
  // made; an existing one keeps its own.
  const int fd = ::open(text.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  return Output(fd, true);
}

Output::Output(Output&& other) noexcept : handle_(other.handle_), owned_(other.owned_) {
  // Leaves one owner, so the descriptor is closed once.
  other.owned_ = false;
}

Output::~Output() {
  if (owned_) ::close(fd_of(handle_));
}

bool Output::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_of(handle_), bytes.data(), bytes.size());
    // Interrupted before a byte went out: the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as refusal too, or the loop could spin.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void Output::flush() {
  if (owned_) ::fdatasync(fd_of(handle_));
}

}  // namespace orvanta::log
