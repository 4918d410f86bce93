// The log's outputs as Windows handles. A console gets the lines as UTF-16, since it would read
// the bytes in its own code page; a file or a pipe gets the UTF-8 bytes.
#include <windows.h>

#include <algorithm>
#include <string>

#include "base/log_output.hpp"
#include "base/wide_text_windows.hpp"

namespace orvanta::log {

namespace {

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// WriteFile and WriteConsoleW count in DWORD: longer text goes in pieces.
constexpr std::size_t kLargestPiece = 1U << 30;

// Writes all of `left` through `write` (which reports how much it wrote), going on after a
// partial write.
template <typename Char, typename Write>
bool write_in_pieces(std::basic_string_view<Char> left, Write write) {
  while (!left.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min(left.size(), kLargestPiece));
    if (!write(left.data(), piece, &written) || written == 0) return false;
    left.remove_prefix(written);
  }
  return true;
}

}  // namespace

Output Output::standard_error() {
  return Output(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_ERROR_HANDLE)), false);
}

std::optional<Output> Output::open_file(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::wstring wide = wide_from_utf8(path);
  // Others may read the log (and remove it) while the agent writes it; the handle is not inherited.
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return Output(reinterpret_cast<std::intptr_t>(file), true);
}

Output::Output(Output&& other) noexcept : handle_(other.handle_), owned_(other.owned_) {
  other.owned_ = false;
}

Output::~Output() {
  if (owned_) CloseHandle(handle_of(handle_));
}

bool Output::write_all(std::string_view bytes) {
  const HANDLE handle = handle_of(handle_);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (is_console(handle)) {
    const std::wstring wide = wide_from_utf8(bytes);
    return write_in_pieces(std::wstring_view(wide),
                           [handle](const wchar_t* next, DWORD size, DWORD* written) {
                             return WriteConsoleW(handle, next, size, written, nullptr) != 0;
                           });
  }
  return write_in_pieces(bytes, [handle](const char* next, DWORD size, DWORD* written) {
    return WriteFile(handle, next, size, written, nullptr) != 0;
  });
}

void Output::flush() {
  if (owned_) FlushFileBuffers(handle_of(handle_));
}

}  // namespace orvanta::log
