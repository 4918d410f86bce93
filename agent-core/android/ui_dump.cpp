#include "android/ui_dump.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/text.hpp"

namespace orvanta::android {
namespace {

constexpr std::string_view kNodeStart = "<node";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Each maximal run of ASCII digits as a signed 64-bit number; a run too long for it is left out.
std::vector<std::int64_t> digit_runs(std::string_view text) {
  std::vector<std::int64_t> numbers;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_digit(text[pos])) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + pos, number);
    if (error == std::errc() && end == text.data() + pos) numbers.push_back(number);
  }
  return numbers;
}

// The middle of [x1,y1][x2,y2], or "no bounds" unless the bounds hold exactly four numbers.
std::string tap_point(std::string_view bounds) {
  const std::vector<std::int64_t> n = digit_runs(bounds);
  if (n.size() != 4) return "no bounds";
  // The numbers are never negative, so their sum fits unsigned and its half fits signed again.
  const auto middle = [](std::int64_t a, std::int64_t b) {
    return std::to_string((static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)) / 2);
  };
  return "tap (" + middle(n[0], n[2]) + ", " + middle(n[1], n[3]) + ")";
}

}  // namespace

std::string_view xml_attribute(std::string_view node, std::string_view name) {
  std::string opening = " ";
  opening += name;
  opening += "=\"";
  const std::size_t at = node.find(opening);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + opening.size();
  const std::size_t end = node.find('"', start);
  if (end == std::string_view::npos) return {};
  return node.substr(start, end - start);
}

std::string decode_xml_entities(std::string_view text) {
  std::string decoded(text);
  constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kEntities = {{
      {"&quot;", "\""},
      {"&apos;", "'"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&amp;", "&"},
  }};
  for (const auto& [entity, character] : kEntities) replace_all(decoded, entity, character);
  return decoded;
}

std::vector<std::string> summarize_ui_dump(std::string_view xml) {
  std::vector<std::string> lines;
  std::size_t at = xml.find(kNodeStart);
  while (at != std::string_view::npos && lines.size() < kMaxDumpLines) {
    const std::size_t next = xml.find(kNodeStart, at + kNodeStart.size());
    const std::string_view node =
        xml.substr(at + kNodeStart.size(),
                   next == std::string_view::npos ? std::string_view::npos : next - at - kNodeStart.size());
    at = next;
    const std::string node_text = decode_xml_entities(xml_attribute(node, "text"));
    const std::string_view resource_id = xml_attribute(node, "resource-id");
    const std::string description = decode_xml_entities(xml_attribute(node, "content-desc"));
    const bool clickable = xml_attribute(node, "clickable") == "true";
    if (node_text.empty() && description.empty() && !clickable) continue;

    // The dump comes from output_text, so it is valid UTF-8 and may be cut by characters.
    std::string line = tap_point(xml_attribute(node, "bounds"));
    if (!node_text.empty()) {
      line += " text=\"" + std::string(text::first_chars(node_text, kMaxDumpTextChars)) + "\"";
    }
    if (!description.empty()) {
      line += " desc=\"" + std::string(text::first_chars(description, kMaxDumpTextChars)) + "\"";
    }
    if (!resource_id.empty()) {
      const std::size_t slash = resource_id.rfind('/');
      line +=
          " id=" + std::string(slash == std::string_view::npos ? resource_id : resource_id.substr(slash + 1));
    }
    if (clickable) line += " clickable";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace orvanta::android
