/*
 * Appended pieces go in whole or not at all, and only while full() is false.
 */
#include "documents/text_builder.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace orvanta::documents {

void TextBuilder::append(std::string_view piece, std::size_t chars) {
  if (full()) return;
  text_ += piece;
  chars_ += chars;
}

void TextBuilder::append(std::string_view piece) {
  if (!full()) append(piece, text::char_count(piece));
}

void TextBuilder::repeat(char c, std::size_t count) {
  if (full()) return;
  // With a limit of 10 and 8 characters held, at most 3 go in, which makes full() true.
  const std::size_t needed = std::min(count, limit_ + 1 - chars_);
  text_.append(needed, c);
  chars_ += needed;
}

}  // namespace orvanta::documents
