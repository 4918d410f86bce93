// The line rule of the developer file tools: a line ends at each line feed, a carriage return
// directly before that line feed is dropped, and the text after the last line feed is a line
// when it is not empty (so a final line feed adds no empty line). A carriage return anywhere else
// stays in its line.
#pragma once

#include <string_view>
#include <vector>

namespace orvanta::dev {

// Calls `visit(line)` for each line of `text`, in order.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    std::size_t end = feed;
    if (end > start && text[end - 1] == '\r') --end;
    visit(text.substr(start, end - start));
    start = feed + 1;
  }
}

inline std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

}  // namespace orvanta::dev
