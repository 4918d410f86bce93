// A text built piece by piece that stops growing once it holds more than its limit: the readers
// of documents build with it, so that a caller that keeps at most `limit` characters gets the
// answer the whole text would give without the whole text being built.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta::documents {

// Text that stops growing once it holds more than `limit` characters.
class TextBuilder {
 public:
  explicit TextBuilder(std::size_t limit) : limit_(limit) {}
  bool full() const { return chars_ > limit_; }
  std::size_t chars() const { return chars_; }
  std::size_t limit() const { return limit_; }
  // Appends `piece` of `chars` characters.
  void append(std::string_view piece, std::size_t chars);
  void append(std::string_view piece);
  // Appends `c` (ASCII) `count` times, or as many as it takes to pass the limit.
  void repeat(char c, std::size_t count);
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  std::size_t chars_ = 0;
  std::size_t limit_;
};

}  // namespace orvanta::documents
