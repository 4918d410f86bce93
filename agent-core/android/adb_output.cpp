#include "android/adb_output.hpp"

#include "base/text.hpp"

namespace orvanta::android {

std::string output_text(const AdbOutput& output) {
  std::string text = text::decode_utf8_lossy(output.stdout_bytes);
  // Where the trimmed text ends is where the white space at the end begins; the start stays.
  const std::string_view trimmed = text::trim(text);
  text.resize(trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
  return text;
}

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      lines.push_back(line);
      break;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> split_words(std::string_view text, bool (*is_break)(char32_t)) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t here = pos;
    if (is_break(text::next_char(text, pos))) {
      if (word_start != std::string_view::npos) words.push_back(text.substr(word_start, here - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = here;
    }
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::vector<std::string_view> output_words(std::string_view text) {
  return split_words(text, text::is_unicode_space);
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string all;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) all += separator;
    all += texts[i];
  }
  return all;
}

std::string failure_message(const AdbOutput& output) {
  if (!output.stderr_text.empty()) return output.stderr_text;
  return output_text(output);
}

std::string failure_words(const AdbOutput& output) {
  std::string message = failure_message(output);
  if (message.empty()) return "adb ended with an error and said nothing more";
  return message;
}

}  // namespace orvanta::android
