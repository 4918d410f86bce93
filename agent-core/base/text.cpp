#include "base/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/unicode.hpp"

namespace orvanta::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

unsigned char byte_at(std::string_view s, std::size_t pos) { return static_cast<unsigned char>(s[pos]); }

bool is_continuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }

// The length of the run of ASCII bytes that starts at `pos`, eight bytes at a time.
std::size_t ascii_run(std::string_view s, std::size_t pos) {
  const std::size_t start = pos;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (pos + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + pos, sizeof word);
    if ((word & kHighBits) != 0) break;
    pos += 8;
  }
  while (pos < s.size() && byte_at(s, pos) < 0x80) ++pos;
  return pos - start;
}

bool is_ascii(std::string_view s) { return ascii_run(s, 0) == s.size(); }

}  // namespace

Utf8Step decode_utf8_at(std::string_view s, std::size_t pos) {
  const unsigned char lead = byte_at(s, pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t continuations = 0;
  unsigned char low = 0x80;  // the range of the byte after the lead
  unsigned char high = 0xBF;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacement, 1, false};
  }
  for (std::size_t k = 1; k <= continuations; ++k) {
    if (pos + k >= s.size()) return {kReplacement, k, false};
    const unsigned char b = byte_at(s, pos + k);
    if (b < low || b > high) return {kReplacement, k, false};
    low = 0x80;
    high = 0xBF;
    c = (c << 6) | (b & 0x3Fu);
  }
  return {c, continuations + 1, true};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    pos += ascii_run(bytes, pos);
    if (pos == bytes.size()) break;
    const Utf8Step step = decode_utf8_at(bytes, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  std::size_t run_start = 0;  // start of the well-formed bytes not yet copied
  while (pos < bytes.size()) {
    pos += ascii_run(bytes, pos);
    if (pos == bytes.size()) break;
    const Utf8Step step = decode_utf8_at(bytes, pos);
    if (!step.valid) {
      out.append(bytes.substr(run_start, pos - run_start));
      append_utf8(out, kReplacement);
      run_start = pos + step.length;
    }
    pos += step.length;
  }
  out.append(bytes.substr(run_start));
  return out;
}

std::size_t incomplete_utf8_tail(std::string_view bytes) {
  // The sequence that could still be open starts at the last lead byte among the last three.
  const std::size_t earliest = bytes.size() > 3 ? bytes.size() - 3 : 0;
  for (std::size_t pos = bytes.size(); pos > earliest; --pos) {
    const unsigned char lead = byte_at(bytes, pos - 1);
    if (is_continuation(lead)) continue;
    if (lead < 0xC2 || lead > 0xF4) return 0;
    const Utf8Step step = decode_utf8_at(bytes, pos - 1);
    const bool cut_short = !step.valid && pos - 1 + step.length == bytes.size();
    return cut_short ? bytes.size() - (pos - 1) : 0;
  }
  return 0;
}

bool Utf8Checker::add(std::string_view bytes) {
  if (!ok_) return false;
  if (held_size_ > 0) {
    // Complete the held sequence, whose lead byte gives its length, from the start of this piece.
    const auto lead = static_cast<unsigned char>(held_[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    const std::size_t taken = std::min(length - held_size_, bytes.size());
    std::copy_n(bytes.data(), taken, held_.data() + held_size_);
    held_size_ += taken;
    bytes.remove_prefix(taken);
    const std::string_view held(held_.data(), held_size_);
    if (held_size_ < length) return ok_ = incomplete_utf8_tail(held) == held_size_;
    held_size_ = 0;
    if (!is_valid_utf8(held)) return ok_ = false;
  }
  const std::size_t tail = incomplete_utf8_tail(bytes);
  if (!is_valid_utf8(bytes.substr(0, bytes.size() - tail))) return ok_ = false;
  std::copy_n(bytes.data() + bytes.size() - tail, tail, held_.data());
  held_size_ = tail;
  return true;
}

std::size_t char_count(std::string_view utf8) {
  std::size_t count = 0;
  for (const char b : utf8) {
    if (!is_continuation(static_cast<unsigned char>(b))) ++count;
  }
  return count;
}

std::string_view first_chars(std::string_view utf8, std::size_t n) {
  if (n >= utf8.size()) return utf8;  // never more characters than bytes
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (is_continuation(byte_at(utf8, i))) continue;
    if (seen == n) return utf8.substr(0, i);
    ++seen;
  }
  return utf8;
}

std::string_view last_chars(std::string_view utf8, std::size_t n) {
  if (n >= utf8.size()) return utf8;
  if (n == 0) return utf8.substr(utf8.size());
  std::size_t seen = 0;
  for (std::size_t i = utf8.size(); i-- > 0;) {
    if (is_continuation(byte_at(utf8, i))) continue;
    if (++seen == n) return utf8.substr(i);
  }
  return utf8;
}

char32_t next_char(std::string_view utf8, std::size_t& pos) {
  const Utf8Step step = decode_utf8_at(utf8, pos);
  pos += step.length;
  return step.c;
}

void append_utf8(std::string& out, char32_t c) {
  const auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

bool is_unicode_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return unicode::is_white_space(c);
}

std::string in_quotes(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

std::string_view trim(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    const Utf8Step step = decode_utf8_at(utf8, begin);
    if (!step.valid || !is_unicode_space(step.c)) break;
    begin += step.length;
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    // The last character starts at most three continuation bytes before the end.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(byte_at(utf8, start))) --start;
    const Utf8Step step = decode_utf8_at(utf8.substr(0, end), start);
    if (!step.valid || start + step.length != end || !is_unicode_space(step.c)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

bool has_control_char(std::string_view utf8) {
  // Cc is U+0000..U+001F, U+007F and U+0080..U+009F; the last are C2 80..C2 9F in UTF-8.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char b = byte_at(utf8, i);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < utf8.size() && byte_at(utf8, i + 1) <= 0x9F && byte_at(utf8, i + 1) >= 0x80) {
      return true;
    }
  }
  return false;
}

namespace {

// Whether the characters from `pos` on, past case-ignorable ones, go on with a cased one: the
// second half of the Final_Sigma condition.
bool cased_follows(std::string_view utf8, std::size_t pos) {
  while (pos < utf8.size()) {
    const char32_t c = next_char(utf8, pos);
    if (!unicode::is_case_ignorable(c)) return unicode::is_cased(c);
  }
  return false;
}

// Full case mapping, character by character; ill-formed input reads as U+FFFD. A capital sigma
// lowers to the final sigma when a cased character comes before it and none after it, with
// case-ignorable characters between skipped (Final_Sigma); a character both cased and
// case-ignorable counts as case-ignorable there.
std::string change_case(std::string_view utf8, bool upper) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    const char from = upper ? 'a' : 'A';
    const char to = upper ? 'A' : 'a';
    for (char& ch : out) {
      if (ch >= from && ch <= from + 25) ch = static_cast<char>(ch - from + to);
    }
    return out;
  }
  std::string out;
  out.reserve(utf8.size());
  bool after_cased = false;  // a cased character comes before, past case-ignorable ones
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = next_char(utf8, pos);
    if (!upper && c == 0x3A3 && after_cased && !cased_follows(utf8, pos)) {
      append_utf8(out, 0x3C2);
    } else {
      const unicode::CaseMapping mapped = upper ? unicode::upper(c) : unicode::lower(c);
      for (std::size_t k = 0; k < mapped.size; ++k) append_utf8(out, mapped.chars[k]);
    }
    if (!unicode::is_case_ignorable(c)) after_cased = unicode::is_cased(c);
  }
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return change_case(utf8, false); }

std::string to_upper(std::string_view utf8) { return change_case(utf8, true); }

std::string printable_prefix(std::string_view utf8, std::size_t n) {
  std::string kept;
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < utf8.size() && count < n) {
    const char32_t c = next_char(utf8, pos);
    if (is_control_char(c)) continue;
    append_utf8(kept, c);
    ++count;
  }
  return kept;
}

}  // namespace orvanta::text
