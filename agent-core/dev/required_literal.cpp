#include "dev/required_literal.hpp"

#include <cstddef>

namespace orvanta::dev {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bytes of the UTF-8 character that starts with `lead`.
std::size_t character_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte >= 0xF0) return 4;
  if (byte >= 0xE0) return 3;
  if (byte >= 0xC0) return 2;
  return 1;
}

// Past the character class that opens at `at` ("[...]", "[^]...]", "[[:alpha:]x]").
std::size_t past_class(std::string_view pattern, std::size_t at) {
  std::size_t i = at + 1;
  if (i < pattern.size() && pattern[i] == '^') ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size()) {
    if (pattern[i] == '\\') {
      i += 2;
    } else if (pattern.compare(i, 2, "[:") == 0) {
      const std::size_t close = pattern.find(":]", i + 2);
      i = close == kNone ? i + 1 : close + 2;
    } else if (pattern[i] == ']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return pattern.size();
}

// Past the escape at `at` whose letter or digit is pattern[at + 1] (\d, \pL, \p{Greek}, \x41,
// \x{263a}, \012 ...), taking in every character that may belong to it.
std::size_t past_escape(std::string_view pattern, std::size_t at) {
  const char kind = pattern[at + 1];
  std::size_t i = at + 2;
  if ((kind == 'p' || kind == 'P' || kind == 'x') && i < pattern.size() && pattern[i] == '{') {
    const std::size_t close = pattern.find('}', i);
    return close == kNone ? pattern.size() : close + 1;
  }
  if (kind == 'p' || kind == 'P') return i + 1;
  if (kind == 'x') {
    for (int digits = 0; digits < 2 && i < pattern.size() && is_hex_digit(pattern[i]); ++digits) ++i;
    return i;
  }
  if (kind >= '0' && kind <= '9') {
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
  }
  return i;
}

// Where the group that opens at `at` closes, just past its ")"; kNone when it never does.
std::size_t past_group(std::string_view pattern, std::size_t at) {
  std::size_t depth = 0;
  std::size_t i = at;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '[') {
      i = past_class(pattern, i);
    } else if (c == '(') {
      ++depth;
      ++i;
    } else if (c == ')') {
      ++i;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return kNone;
}

// Past a count that starts at `at` ("{n}", "{n,}" or "{n,m}", as the expression syntax reads one);
// kNone when the brace there starts no count.
std::size_t past_count(std::string_view pattern, std::size_t at) {
  std::size_t i = at + 1;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
    return i > start;
  };
  if (!digits()) return kNone;
  if (i < pattern.size() && pattern[i] == ',') {
    ++i;
    digits();
  }
  return i < pattern.size() && pattern[i] == '}' ? i + 1 : kNone;
}

// The run of plain characters being read, and the longest one read so far.
class Runs {
 public:
  void add(std::string_view character) {
    last_ = run_.size();
    run_ += character;
  }
  // The last character may be absent or repeated (it is followed by "*", "?" or a count).
  void drop_last() {
    if (last_ != kNone) run_.resize(last_);
    end();
  }
  void end() {
    if (run_.size() > best_.size()) best_ = run_;
    run_.clear();
    last_ = kNone;
  }
  std::string best() {
    end();
    return best_;
  }

 private:
  std::string run_;
  std::string best_;
  std::size_t last_ = kNone;
};

}  // namespace

std::string required_literal(std::string_view pattern, bool ignore_case) {
  if (ignore_case || pattern.find("\\Q") != kNone) return {};
  Runs runs;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    switch (c) {
      case '|':
      case ')': return {};  // alternatives at the top (or a stray bracket): no one text is certain
      case '(':
        // A group may be optional or an alternative; a flag group changes how the rest reads.
        if (pattern.compare(i, 2, "(?") == 0 && pattern.compare(i, 3, "(?:") != 0 &&
            pattern.compare(i, 3, "(?P") != 0 && pattern.compare(i, 3, "(?<") != 0) {
          return {};
        }
        runs.end();
        i = past_group(pattern, i);
        if (i == kNone) return {};
        break;
      case '[':
        runs.end();
        i = past_class(pattern, i);
        break;
      case '*':
      case '?':
        runs.drop_last();
        ++i;
        break;
      case '{': {
        // A count ("{2}", "{0,}", "{0,3}") is taken in whole. Any other brace stands for itself,
        // and what follows it is read on: it may hold a "|".
        const std::size_t past = past_count(pattern, i);
        if (past == kNone) {
          runs.end();
          ++i;
        } else {
          runs.drop_last();
          i = past;
        }
        break;
      }
      case '+':
        // The character is there at least once, but what follows may follow another copy of it.
        runs.end();
        ++i;
        break;
      case '.':
      case '^':
      case '$':
      case '\n':
        runs.end();
        ++i;
        break;
      case '\\':
        if (i + 1 >= pattern.size()) return {};
        if (is_ascii_punctuation(pattern[i + 1])) {
          runs.add(pattern.substr(i + 1, 1));
          i += 2;
        } else {
          runs.end();
          i = past_escape(pattern, i);
        }
        break;
      default: {
        const std::size_t length = character_length(c);
        runs.add(pattern.substr(i, length));
        i += length;
        break;
      }
    }
  }
  return runs.best();
}

}  // namespace orvanta::dev
