#include "base/text_cuts.hpp"

#include "base/text.hpp"

namespace orvanta::text {

std::string cut_text(std::string_view text, std::size_t max, bool tail) {
  if (!tail) {
    const std::string_view head = first_chars(text, max);
    if (head.size() == text.size()) return std::string(text);
    std::string out(head);
    out += "\n\u2026[cut at ";
    out += std::to_string(max);
    out += " characters]";
    return out;
  }
  const std::size_t count = char_count(text);
  if (count <= max) return std::string(text);
  std::string out = "\u2026[";
  out += std::to_string(count - max);
  out += " characters before cut]\n";
  out += last_chars(text, max);
  return out;
}

std::string truncate_text(std::string_view text) {
  const std::string_view kept = first_chars(text, kTextAnswerLimit);
  if (kept.size() == text.size()) return std::string(text);
  std::string out(kept);
  out += "\n\u2026[truncated at ";
  out += std::to_string(kTextAnswerLimit);
  out += " characters]";
  return out;
}

json::Json text_result(const json::Json& value) {
  json::Json answer = json::Json::object();
  answer["text"] = truncate_text(json::compact(value));
  return answer;
}

std::string cut_output(std::string_view bytes, std::size_t limit) {
  return cut_text(decode_utf8_lossy(bytes), limit, false);
}

}  // namespace orvanta::text
