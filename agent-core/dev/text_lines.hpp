// The line rule of the developer file tools: a line ends at each line feed, a carriage return
// directly before that line feed is dropped, and the text after the last line feed is a line
// when it is not empty (so a final line feed adds no empty line). A carriage return anywhere else
// stays in its line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvanta::dev {

// The lines of a text one after another, without keeping them.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // The next line, or none after the last.
  std::optional<std::string_view> next() {
    if (start_ >= text_.size()) return std::nullopt;
    const std::size_t feed = text_.find('\n', start_);
    if (feed == std::string_view::npos) {
      const std::string_view line = text_.substr(start_);
      start_ = text_.size();
      return line;
    }
    std::size_t end = feed;
    if (end > start_ && text_[end - 1] == '\r') --end;
    const std::string_view line = text_.substr(start_, end - start_);
    start_ = feed + 1;
    return line;
  }

  // Passes over up to `count` lines.
  void skip(std::size_t count) {
    for (; count > 0 && start_ < text_.size(); --count) {
      const std::size_t feed = text_.find('\n', start_);
      start_ = feed == std::string_view::npos ? text_.size() : feed + 1;
    }
  }

 private:
  std::string_view text_;
  std::size_t start_ = 0;
};

// Calls `visit(line)` for each line of `text`, in order.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  LineCursor lines(text);
  while (const std::optional<std::string_view> line = lines.next()) visit(*line);
}

// How many lines `text` holds.
inline std::size_t count_lines(std::string_view text) {
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace orvanta::dev
