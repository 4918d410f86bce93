// Reads arbitrary bytes as a grep expression and a text (the first byte chooses letter case, a
// NUL byte ends the expression): the search over many lines at once must find exactly the lines
// that match one by one, every matching line must hold the expression's required literal, and
// the expression must also serve as a glob pattern without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dev/file_search.hpp"
#include "dev/required_literal.hpp"
#include "dev/text_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta::dev;
  if (size == 0) return 0;
  const bool ignore_case = (data[0] & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t end = rest.find('\0');
  if (end == std::string_view::npos) return 0;
  const std::string_view pattern = rest.substr(0, end);
  const std::string_view text = rest.substr(end + 1);

  if (auto glob = CompiledGlob::compile(pattern); glob.ok()) (void)glob->matches(text);

  auto matcher = LineMatcher::compile(pattern, ignore_case);
  if (!matcher.ok()) return 0;
  std::vector<std::pair<std::size_t, std::string>> one_by_one;
  std::size_t number = 1;
  const std::string literal = required_literal(pattern, ignore_case);
  for_each_line(text, [&](std::string_view line) {
    if (matcher->line_matches(line)) {
      if (line.find(literal) == std::string_view::npos) std::abort();
      one_by_one.emplace_back(number, std::string(line));
    }
    ++number;
  });
  // The lines found are views that last only while `found` runs.
  std::vector<std::pair<std::size_t, std::string>> scanned;
  const std::size_t lines = matcher->scan(
      text, 1, [&](std::size_t n, std::string_view line) { scanned.emplace_back(n, std::string(line)); });
  if (scanned != one_by_one || lines != number - 1) std::abort();
  return 0;
}
