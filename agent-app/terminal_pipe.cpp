#include "terminal_pipe.hpp"

namespace orvanta::shell {

namespace {

// Removes `word` from the front of `rest` when it is there.
bool take(std::string_view& rest, std::string_view word) {
  if (!rest.starts_with(word)) return false;
  rest.remove_prefix(word.size());
  return true;
}

// Removes one or more characters that `fits` from the front of `rest`.
template <typename Fits>
bool take_run(std::string_view& rest, Fits fits) {
  std::size_t count = 0;
  while (count < rest.size() && fits(rest[count])) ++count;
  rest.remove_prefix(count);
  return count > 0;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool names_terminal_pipe(std::string_view pipe_name) {
  std::string_view rest = pipe_name;
  if (!take(rest, "\\msys-") && !take(rest, "\\cygwin-")) return false;
  if (!take_run(rest, is_hex_digit) || !take(rest, "-pty") || !take_run(rest, is_digit)) return false;
  if (!take(rest, "-to-master") && !take(rest, "-from-master")) return false;
  return rest.empty() || rest == "-nat";
}

}  // namespace orvanta::shell
