/*
 * Packs the strings into one text and records where each begins, so a string's end is the next
 * one's start, or the end of the text for the last. Views handed out point into that text and may
 * dangle after a later add.
 */
#include "documents/shared_strings.hpp"

namespace orvanta::documents {

Status<> SharedStrings::add(std::string_view text) {
  if (starts_.size() >= kMaxSharedStrings) {
    return fail("the workbook holds more than " + std::to_string(kMaxSharedStrings) + " shared strings");
  }
  // The stored size never passes the bound, so this subtraction cannot wrap; the bound also keeps
  // each offset within 32 bits.
  if (text.size() > kMaxSharedTextBytes - all_.size()) {
    return fail("the workbook's shared strings hold more than " +
                std::to_string(kMaxSharedTextBytes / (1024 * 1024)) + " MB of text");
  }
  starts_.push_back(static_cast<std::uint32_t>(all_.size()));
  all_ += text;
  return done;
}

std::optional<std::string_view> SharedStrings::at(std::size_t index) const {
  if (index >= starts_.size()) return std::nullopt;
  // After "ab", "" and "c" the starts are 0, 2 and 2, so index 1 gives the empty range from 2 to
  // 2.
  const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : all_.size();
  return std::string_view(all_).substr(starts_[index], end - starts_[index]);
}

}  // namespace orvanta::documents
