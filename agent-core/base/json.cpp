/*
 * Reads JSON text strictly, either piece by piece through Reader or as a whole Json value through
 * parse, and offers output, member access and comparison for Json values. Reader keeps a position,
 * a stack of open containers and a flag for whether a value is due; its step-by-step calls move
 * these, while scan_value runs through a whole value and hands the parts to a sink, either Builder
 * or Skipper. A syntax error or a call out of order is stored and returned by later reads, but a
 * value of an unexpected kind is reported without being stored. The order of calls is begin, then
 * next_key or next_element before each value, and finish at the end. Reading and comparing whole
 * values use explicit stacks, so nesting does not use up the call stack.
 */
#include "base/json.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text.hpp"

namespace orvanta::json {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Longest piece of input quoted in an error text.
constexpr std::size_t kQuoteLimit = 40;

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter_or_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Goes through an unsigned type because char may be signed; otherwise bytes from 0x80 up could
// compare as negative numbers.
std::uint8_t byte_of(char c) { return static_cast<std::uint8_t>(c); }

std::string hex_byte(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 0x0F];
}

// A character of the input as an error text shows it: printable ASCII quoted, anything else
// as its byte value.
std::string describe_char(char c) {
  const std::uint8_t b = byte_of(c);
  if (b >= 0x20 && b < 0x7F) return std::string("'") + c + "'";
  return "byte " + hex_byte(b);
}

// The cut at kQuoteLimit counts bytes and may split a multi-byte character. compact replaces such
// a broken sequence instead of throwing, so the quoted text can still be written.
std::string quote_text(std::string_view text) {
  if (text.size() <= kQuoteLimit) return compact(Json(std::string(text)));
  return compact(Json(std::string(text.substr(0, kQuoteLimit)))) + "...";
}

// "unexpected 'x' in a number": a character that does not belong where it stands.
std::string unexpected_in(char c, std::string_view where) {
  return "unexpected " + describe_char(c) + " " + std::string(where);
}

// A slash gets the extra hint because it is where a comment would begin.
std::string unexpected(char c, std::string_view expected) {
  std::string what = "unexpected " + describe_char(c);
  if (c == '/') what += " (comments are not allowed)";
  what += ", ";
  what += expected;
  return what;
}

// The four hex digits at text[at..at+4) as a number, or -1.
long hex4(std::string_view text, std::size_t at) {
  // The caller must pass at no greater than text.size(), or this subtraction wraps around.
  if (text.size() - at < 4) return -1;
  long value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = text[at + i];
    long digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

// True when a number literal whose conversion to double was out of range is too large (rather
// than too small, which reads as zero): decided by the decimal exponent of its first
// significant digit, which is at least 308 for the one and below -300 for the other.
bool exceeds_double_range(std::string_view literal) {
  // Expects a literal that scan_number has accepted, since the indexing below relies on that
  // grammar. For "0.001e400" the first significant digit has exponent -3, the sum is 397 and the
  // answer is true; for "12345e-400" it is 4 - 400 = -396 and the answer is false.
  std::size_t i = literal.starts_with('-') ? 1 : 0;
  const std::size_t whole_start = i;
  while (i < literal.size() && is_digit(literal[i])) ++i;
  long long magnitude = 0;
  bool significant = false;
  if (literal[whole_start] != '0') {
    // A whole part that does not start with 0 has its first significant digit in front: "12345"
    // gives 4.
    magnitude = static_cast<long long>(i - whole_start) - 1;
    significant = true;
  }
  if (i < literal.size() && literal[i] == '.') {
    const std::size_t fraction_start = ++i;
    while (i < literal.size() && is_digit(literal[i])) {
      if (!significant && literal[i] != '0') {
        // The first nonzero digit after the point counts from -1 downwards: in "0.05" it is the
        // second digit, which gives -2.
        magnitude = -static_cast<long long>(i - fraction_start + 1);
        significant = true;
      }
      ++i;
    }
  }
  if (!significant) return false;  // zero is never out of range
  long long exponent = 0;
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    bool negative = false;
    if (literal[i] == '+' || literal[i] == '-') negative = literal[i++] == '-';
    for (; i < literal.size(); ++i) {
      // Capped at each step so that an exponent with very many digits cannot overflow the
      // arithmetic.
      exponent = std::min<long long>(exponent * 10 + (literal[i] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent >= 0;
}

std::string deeper_than(int max_depth) {
  return "arrays and objects nest deeper than " + std::to_string(max_depth) + " levels";
}

// What scan_value does with a value it reads: skipping keeps nothing, and counts the open
// containers only when a depth limit is set (max_depth below 0: none).
struct Skipper {
  static constexpr bool kKeepsText = false;
  int max_depth = -1;
  int depth = 0;
  std::string problem;
  bool open(bool /*object*/) {
    // With a limit of 0 even an empty array is refused, while plain values pass. The depth counted
    // is that of the containers open at this moment.
    if (max_depth >= 0 && depth >= max_depth) {
      problem = deeper_than(max_depth);
      return false;
    }
    ++depth;
    return true;
  }
  // Accepts any key, so a repeated key is not noticed when a value is skipped; only Builder checks
  // for that.
  bool key(std::string /*key*/) { return true; }
  void close() { --depth; }
  void string(std::string /*text*/) {}
  bool number(std::string_view /*literal*/) { return true; }
  void boolean(bool /*value*/) {}
  void null() {}
};

// Builds the Json value that scan_value reads, with its own stack of open containers.
struct Builder {
  static constexpr bool kKeepsText = true;

  struct Frame {
    Json value;
    std::string key;  // the key of the member whose value is being read
    std::unordered_set<std::string> keys;
  };

  int max_depth;
  std::vector<Frame> frames;
  Json result;
  std::string problem;

  bool open(bool object) {
    // A negative limit counts as 0 here and allows no container at all, unlike in Skipper, where
    // it means no limit.
    if (frames.size() >= static_cast<std::size_t>(std::max(max_depth, 0))) {
      problem = deeper_than(max_depth);
      return false;
    }
    frames.push_back(Frame{object ? Json::object() : Json::array(), {}, {}});
    return true;
  }

  bool key(std::string key) {
    Frame& frame = frames.back();
    if (!frame.keys.insert(key).second) {
      problem = "the key " + quote_text(key) + " occurs twice in one object";
      return false;
    }
    frame.key = std::move(key);
    return true;
  }

  void close() {
    // The value must be moved out before its frame is popped; add then puts it into the frame
    // below, or into result when this was the outermost container.
    Json value = std::move(frames.back().value);
    frames.pop_back();
    add(std::move(value));
  }

  void string(std::string text) { add(Json(std::move(text))); }
  void boolean(bool value) { add(Json(value)); }
  void null() { add(Json(nullptr)); }

  // Keeps whole numbers exact where 64 bits allow it: unsigned without a minus sign, signed with
  // one. A larger one, such as 18446744073709551616, falls through to the nearest double.
  bool number(std::string_view literal) {
    const char* first = literal.data();
    const char* last = first + literal.size();
    const bool whole = literal.find_first_of(".eE") == std::string_view::npos;
    if (whole && !literal.starts_with('-')) {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        add(Json(value));
        return true;
      }
    } else if (whole) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        add(Json(value));
        return true;
      }
    }
    double value = 0;
    const auto converted = std::from_chars(first, last, value);
    // from_chars reports both overflow and underflow this way and leaves value unchanged, so the
    // literal itself has to tell which it was.
    if (converted.ec == std::errc::result_out_of_range) {
      if (exceeds_double_range(literal)) {
        problem = "the number " + std::string(literal.substr(0, kQuoteLimit)) +
                  (literal.size() > kQuoteLimit ? "..." : "") + " is too large";
        return false;
      }
      // Too small for a double: reads as zero and keeps the sign, so "-1e-400" becomes -0.0.
      value = literal.starts_with('-') ? -0.0 : 0.0;
    } else if (converted.ec != std::errc() || converted.ptr != last) {
      problem = "the number " + std::string(literal.substr(0, kQuoteLimit)) + " cannot be read";
      return false;
    }
    add(Json(value));
    return true;
  }

  // Puts a finished value where it belongs: the result when no container is open, otherwise the
  // innermost container. For an object, frame.key must have been set by key just before.
  void add(Json value) {
    if (frames.empty()) {
      result = std::move(value);
      return;
    }
    Frame& frame = frames.back();
    if (frame.value.is_array()) {
      frame.value.get_ref<Json::array_t&>().push_back(std::move(value));
    } else {
      // The key is known to be new: append without the map's own linear search.
      auto& members = frame.value.get_ref<Json::object_t&>();
      members.Json::object_t::Container::emplace_back(std::move(frame.key), std::move(value));
    }
  }
};

const char* kind_name(Reader::Kind kind) {
  switch (kind) {
    case Reader::Kind::Object: return "an object";
    case Reader::Kind::Array: return "an array";
    case Reader::Kind::String: return "a string";
    case Reader::Kind::Number: return "a number";
    case Reader::Kind::Bool: return "a boolean";
    case Reader::Kind::Null: return "null";
  }
  return "a value";
}

}  // namespace

Reader::Reader(std::string_view text) : text_(text) {}

// Works out line and column by walking the text from its start, so the cost falls only on the
// error path. Both count from 1. In {"é":x} the x is at byte offset 6 but in column 6, not 7,
// because the second byte of é is not counted.
std::string Reader::describe_at(std::size_t at, std::string_view what) const {
  at = std::min(at, text_.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    const std::uint8_t b = byte_of(text_[i]);
    if (b == '\n') {
      ++line;
      column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++column;  // counts characters, not the continuation bytes of one
    }
  }
  std::string description = "line " + std::to_string(line) + ", column " + std::to_string(column);
  description += ": ";
  description += what;
  return description;
}

std::string Reader::error_here(std::string_view what) const { return describe_at(pos_, what); }

// Stores the error as well as returning it. From then on the reading calls return this first
// error, so a caller that checks late still sees the original cause.
Failure<std::string> Reader::fault_at(std::size_t at, std::string_view what) {
  error_ = describe_at(at, what);
  return fail(*error_);
}

void Reader::skip_white_space() {
  while (pos_ < text_.size() && is_white_space(text_[pos_])) ++pos_;
}

// Gate for reading any value: refuses after a stored error or when no value is due, and otherwise
// leaves pos_ on the value's first character. Code after a successful call may therefore index
// text_[pos_] directly.
Status<> Reader::expect_value() {
  if (error_) return fail(*error_);
  if (!value_expected_) return fault_at(pos_, "a value is read where none is expected");
  skip_white_space();
  if (pos_ < text_.size()) return done;
  // Looks at the whole text, so the message about empty text appears only if there is nothing but
  // white space, not when a value is missing later on.
  if (text_.find_first_not_of(" \t\n\r") == std::string_view::npos) {
    return fault_at(pos_, "the text is empty, expected a JSON value");
  }
  return fault_at(pos_, "unexpected end of text, expected a value");
}

// To be called after each complete value, including a container that has just been closed. With no
// container left open, the value was the outermost one, and finish can succeed.
void Reader::value_consumed() {
  value_expected_ = false;
  if (open_.empty()) complete_ = true;
}

// Judges by the first character alone and passes over nothing but white space, so it can be called
// repeatedly. A text such as "tree" still counts as Bool here and fails only when the literal is
// scanned.
Result<Reader::Kind> Reader::peek_kind() {
  if (auto ready = expect_value(); !ready) return fail(ready.error());
  const char c = text_[pos_];
  switch (c) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't':
    case 'f': return Kind::Bool;
    case 'n': return Kind::Null;
    default: break;
  }
  if (c == '-' || is_digit(c)) return Kind::Number;
  if (pos_ == 0 && text_.starts_with(kByteOrderMark)) {
    return fault_at(pos_, "a byte-order mark is not allowed");
  }
  return fault_at(pos_, unexpected(c, "expected a value"));
}

Status<> Reader::begin_object() {
  ASSIGN_OR_RETURN(auto kind, peek_kind());
  if (kind != Kind::Object) {
    // Not stored as an error, and the position stays on the value, so the caller may still read it
    // as another kind. The other typed reads treat a mismatch the same way.
    return fail(error_here(std::string("expected an object, found ") + kind_name(kind)));
  }
  ++pos_;
  open_.push_back(Open{true, false});
  // Inside the object a key has to come first; next_key turns this flag on again once it has read
  // the key and its colon.
  value_expected_ = false;
  return done;
}

Status<> Reader::begin_array() {
  ASSIGN_OR_RETURN(auto kind, peek_kind());
  if (kind != Kind::Array) {
    return fail(error_here(std::string("expected an array, found ") + kind_name(kind)));
  }
  ++pos_;
  open_.push_back(Open{false, false});
  value_expected_ = false;
  return done;
}

// Returns the next key, or an empty optional once the closing brace is read. After a key, its
// value must be read or skipped before the next call; otherwise the call fails because a value is
// still due.
Result<std::optional<std::string>> Reader::next_key() {
  if (error_) return fail(*error_);
  if (value_expected_ || open_.empty() || !open_.back().object) {
    return fault_at(pos_, "an object member is read where none is expected");
  }
  skip_white_space();
  if (pos_ >= text_.size()) return fault_at(pos_, "unexpected end of text, expected '}'");
  Open& top = open_.back();
  if (text_[pos_] == '}') {
    ++pos_;
    // This leaves top dangling, so it must not be used after this point. The closed object then
    // counts as a consumed value of the container around it.
    open_.pop_back();
    value_consumed();
    return std::optional<std::string>();
  }
  // A comma is required before every member but the first, and one directly before the closing
  // brace gets its own message.
  if (top.has_members) {
    if (text_[pos_] != ',') return fault_at(pos_, unexpected(text_[pos_], "expected ',' or '}'"));
    ++pos_;
    skip_white_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      return fault_at(pos_, "a comma before '}' is not allowed");
    }
  }
  if (pos_ >= text_.size()) return fault_at(pos_, "unexpected end of text, expected a key");
  if (text_[pos_] != '"') return fault_at(pos_, unexpected(text_[pos_], "expected a string key"));
  std::string key;
  if (auto scanned = scan_string(&key); !scanned) return fail(scanned.error());
  skip_white_space();
  if (pos_ >= text_.size() || text_[pos_] != ':') {
    return fault_at(pos_, pos_ >= text_.size() ? std::string("unexpected end of text, expected ':'")
                                               : unexpected(text_[pos_], "expected ':'"));
  }
  ++pos_;
  top.has_members = true;
  value_expected_ = true;
  return std::optional<std::string>(std::move(key));
}

// The array counterpart of next_key: true means that an element is due and must be read or skipped
// next, false that the closing bracket was read. For "[1]" it gives true, then, after the 1 is
// read, false.
Result<bool> Reader::next_element() {
  if (error_) return fail(*error_);
  if (value_expected_ || open_.empty() || open_.back().object) {
    return fault_at(pos_, "an array element is read where none is expected");
  }
  skip_white_space();
  if (pos_ >= text_.size()) return fault_at(pos_, "unexpected end of text, expected ']'");
  Open& top = open_.back();
  if (text_[pos_] == ']') {
    ++pos_;
    open_.pop_back();
    value_consumed();
    return false;
  }
  if (top.has_members) {
    if (text_[pos_] != ',') return fault_at(pos_, unexpected(text_[pos_], "expected ',' or ']'"));
    ++pos_;
    skip_white_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      return fault_at(pos_, "a comma before ']' is not allowed");
    }
  }
  top.has_members = true;
  value_expected_ = true;
  return true;
}

Result<std::string> Reader::read_string() {
  ASSIGN_OR_RETURN(auto kind, peek_kind());
  if (kind != Kind::String) {
    return fail(error_here(std::string("expected a string, found ") + kind_name(kind)));
  }
  std::string text;
  if (auto scanned = scan_string(&text); !scanned) return fail(scanned.error());
  value_consumed();
  return text;
}

Result<bool> Reader::read_bool() {
  ASSIGN_OR_RETURN(auto kind, peek_kind());
  if (kind != Kind::Bool) {
    return fail(error_here(std::string("expected true or false, found ") + kind_name(kind)));
  }
  // peek_kind reports Bool only for t or f, so testing for one of them settles which word to
  // expect.
  const bool value = text_[pos_] == 't';
  if (auto scanned = scan_literal(value ? "true" : "false"); !scanned) return fail(scanned.error());
  value_consumed();
  return value;
}

Status<> Reader::read_null() {
  ASSIGN_OR_RETURN(auto kind, peek_kind());
  if (kind != Kind::Null) {
    return fail(error_here(std::string("expected null, found ") + kind_name(kind)));
  }
  if (auto scanned = scan_literal("null"); !scanned) return scanned;
  value_consumed();
  return done;
}

// Returns the literal as it was written, unconverted, so no precision is lost. It is a view into
// the reader's input and is valid only as long as that text.
Result<std::string_view> Reader::read_number() {
  ASSIGN_OR_RETURN(auto kind, peek_kind());
  if (kind != Kind::Number) {
    return fail(error_here(std::string("expected a number, found ") + kind_name(kind)));
  }
  auto literal = scan_number();
  if (!literal) return literal;
  value_consumed();
  return literal;
}

Result<std::uint64_t> Reader::read_u64() {
  ASSIGN_OR_RETURN(auto kind, peek_kind());
  if (kind != Kind::Number) {
    return fail(error_here(std::string("expected an unsigned integer, found ") + kind_name(kind)));
  }
  // Scanning moves pos_ past the number. If the number is then refused, pos_ goes back to this
  // point, so the error names the number's start and the value can still be read in another way.
  const std::size_t start = pos_;
  auto literal = scan_number();
  if (!literal) return fail(literal.error());
  const std::string shown =
      std::string(literal->substr(0, kQuoteLimit)) + (literal->size() > kQuoteLimit ? "..." : "");
  // Decides by the spelling, not the value: "1e3", "5.0" and "-0" are all refused although they
  // stand for whole numbers.
  if (literal->find_first_not_of("0123456789") != std::string_view::npos) {
    pos_ = start;
    return fail(error_here("the number " + shown +
                           " is not an unsigned integer (digits only, no sign, fraction or exponent)"));
  }
  std::uint64_t value = 0;
  const auto converted = std::from_chars(literal->data(), literal->data() + literal->size(), value);
  // The literal is known to be all digits here, so the conversion can fail only by overflow:
  // 18446744073709551615 is the largest number accepted.
  if (converted.ec != std::errc()) {
    pos_ = start;
    return fail(error_here("the number " + shown + " does not fit in 64 bits"));
  }
  value_consumed();
  return value;
}

// Builds the value in a Builder, which also refuses repeated keys. A negative max_depth permits no
// containers, whereas raw_value and skip_value take it as no limit.
Result<Json> Reader::read_value(int max_depth) {
  if (auto ready = expect_value(); !ready) return fail(ready.error());
  Builder builder{max_depth, {}, {}, {}};
  if (auto scanned = scan_value(builder); !scanned) return fail(scanned.error());
  value_consumed();
  return std::move(builder.result);
}

Status<> Reader::skip_value() { return skip_value(-1); }

Status<> Reader::skip_value(int max_depth) {
  TRY(raw_value(max_depth));
  return done;
}

// Checks the syntax of the whole value but returns its source text unchanged. White space before
// the value is left out, and scanning stops right after its last character, so none follows it
// either. The view depends on the input text staying alive.
Result<std::string_view> Reader::raw_value(int max_depth) {
  TRY(expect_value());
  const std::size_t start = pos_;
  Skipper skipper{std::max(max_depth, -1), 0, {}};
  TRY(scan_value(skipper));
  value_consumed();
  return text_.substr(start, pos_ - start);
}

// Call it last: it fails if the outermost value has not been consumed in full or if anything but
// white space follows it.
Status<> Reader::finish() {
  if (error_) return fail(*error_);
  if (!complete_) return fault_at(pos_, "the JSON value is not complete");
  skip_white_space();
  if (pos_ < text_.size()) return fault_at(pos_, unexpected(text_[pos_], "expected nothing after the value"));
  return done;
}

// Starts with pos_ on the opening quotation mark and ends just after the closing one. With out
// null the text is checked but not collected, which is how Skipper avoids building strings.
Status<> Reader::scan_string(std::string* out) {
  const std::size_t start = pos_;
  ++pos_;  // the opening quotation mark
  for (;;) {
    const std::size_t run_start = pos_;
    while (pos_ < text_.size()) {
      const std::uint8_t b = byte_of(text_[pos_]);
      // Plain ASCII is passed over as one run and appended in a single step; only a quotation
      // mark, a backslash, a control character or a byte from 0x80 up needs a closer look.
      if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
      ++pos_;
    }
    if (out != nullptr) out->append(text_.substr(run_start, pos_ - run_start));
    // Reported at the opening quotation mark, since the end of the text would say little about
    // which string was left open.
    if (pos_ >= text_.size()) return fault_at(start, "the string is not closed");
    const char c = text_[pos_];
    const std::uint8_t b = byte_of(c);
    if (c == '"') {
      ++pos_;
      return done;
    }
    if (c == '\\') {
      if (auto escaped = scan_escape(out); !escaped) return escaped;
    } else if (b < 0x20) {
      return fault_at(pos_, "a control character (" + hex_byte(b) + ") must be escaped in a string");
    } else {
      const text::Utf8Step step = text::decode_utf8_at(text_, pos_);
      if (!step.valid) return fault_at(pos_, "invalid UTF-8 (" + hex_byte(b) + ") in a string");
      if (out != nullptr) out->append(text_.substr(pos_, step.length));
      pos_ += step.length;
    }
  }
}

// Starts on the backslash and ends after the whole escape, including the second half of a
// surrogate pair. Errors are placed at the backslash.
Status<> Reader::scan_escape(std::string* out) {
  const std::size_t start = pos_;
  ++pos_;  // the reverse solidus
  if (pos_ >= text_.size()) return fault_at(start, "the string is not closed");
  const char c = text_[pos_++];
  char plain = 0;
  switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': break;
    default: return fault_at(start, "a backslash followed by " + describe_char(c) + " is not an escape");
  }
  if (c != 'u') {
    if (out != nullptr) out->push_back(plain);
    return done;
  }
  const long unit = hex4(text_, pos_);
  if (unit < 0) return fault_at(start, "\\u must be followed by four hex digits");
  pos_ += 4;
  auto code_point = static_cast<std::uint32_t>(unit);
  // Tested first because a low half is only valid when the branch below has read it together with
  // its high half.
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    return fault_at(start, "a \\u escape of a low surrogate without a high surrogate before it");
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    const long low = text_.substr(pos_, 2) == "\\u" ? hex4(text_, pos_ + 2) : -1;
    if (low < 0xDC00 || low > 0xDFFF) {
      return fault_at(start, "a \\u escape of a high surrogate not followed by one of a low surrogate");
    }
    pos_ += 6;
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
  }
  if (out != nullptr) text::append_utf8(*out, static_cast<char32_t>(code_point));
  return done;
}

// Checks the JSON grammar by hand and converts nothing, so read_u64, Builder and
// exceeds_double_range can rely on the literal's form. It must start on a minus sign or a digit.
Result<std::string_view> Reader::scan_number() {
  const std::size_t start = pos_;
  const auto digits = [this] {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  };
  const auto at_digit = [this] { return pos_ < text_.size() && is_digit(text_[pos_]); };
  if (text_[pos_] == '-') ++pos_;
  if (!at_digit()) return fault_at(start, "a number needs a digit after '-'");
  if (text_[pos_] == '0') {
    ++pos_;
    // "0", "0.5" and "0e1" pass, while "01" and "-01" are refused.
    if (at_digit()) return fault_at(start, "a number may not start with the digit 0 and more digits");
  } else {
    digits();
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (!at_digit()) return fault_at(pos_, "a number needs a digit after the decimal point");
    digits();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!at_digit()) return fault_at(pos_, "a number needs a digit in its exponent");
    digits();
  }
  if (pos_ < text_.size()) {
    const char next = text_[pos_];
    // Without this test "1.5.2" or "12abc" would end as a valid number, and the error would show
    // up only at the next read, with a less fitting message.
    if (is_letter_or_digit(next) || next == '.' || next == '+' || next == '-') {
      return fault_at(pos_, unexpected_in(next, "in a number"));
    }
  }
  return text_.substr(start, pos_ - start);
}

Status<> Reader::scan_literal(std::string_view word) {
  const std::size_t start = pos_;
  if (text_.substr(pos_, word.size()) != word) {
    return fault_at(start, "invalid literal, expected " + std::string(word));
  }
  pos_ += word.size();
  // Refuses a longer word such as "nullable". Other characters are left for the next read to
  // judge.
  if (pos_ < text_.size() && is_letter_or_digit(text_[pos_])) {
    return fault_at(pos_, unexpected_in(text_[pos_], "after " + std::string(word)));
  }
  return done;
}

// Reads an object member's key and its colon, with pos_ at the key's opening quotation mark.
template <typename Sink>
Status<> Reader::scan_member_key(Sink& sink) {
  if (pos_ >= text_.size()) return fault_at(pos_, "unexpected end of text, expected a key");
  if (text_[pos_] != '"') return fault_at(pos_, unexpected(text_[pos_], "expected a string key"));
  const std::size_t at = pos_;
  // Stays empty for a sink that keeps no text; the string is then only checked.
  std::string key;
  if (auto scanned = scan_string(Sink::kKeepsText ? &key : nullptr); !scanned) return scanned;
  // The sink refuses a key only after it has been scanned, so the error goes back to where the key
  // began.
  if (!sink.key(std::move(key))) return fault_at(at, sink.problem);
  skip_white_space();
  if (pos_ >= text_.size()) return fault_at(pos_, "unexpected end of text, expected ':'");
  if (text_[pos_] != ':') return fault_at(pos_, unexpected(text_[pos_], "expected ':'"));
  ++pos_;
  return done;
}

// Reads one whole value, handing its parts to `sink`. Iterative: the containers that are open
// live on a stack of their own, so any depth is read without recursion.
template <typename Sink>
Status<> Reader::scan_value(Sink& sink) {
  std::vector<bool> objects;  // the open containers, true for an object
  for (;;) {
    // A value starts here.
    skip_white_space();
    if (pos_ >= text_.size()) return fault_at(pos_, "unexpected end of text, expected a value");
    const std::size_t at = pos_;
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      // The sink is asked before the bracket is passed, so a container that nests too deep is
      // reported at its opening bracket.
      if (!sink.open(object)) return fault_at(at, sink.problem);
      ++pos_;
      skip_white_space();
      if (pos_ < text_.size() && text_[pos_] == (object ? '}' : ']')) {
        ++pos_;
        // An empty container is opened and closed at once and never enters objects; control then
        // falls to the loop below like after any finished value.
        sink.close();
      } else {
        objects.push_back(object);
        if (object) {
          if (auto key = scan_member_key(sink); !key) return key;
        }
        // Back to the top for the first element, or for the first member's value now that its key
        // has been read.
        continue;
      }
    } else if (c == '"') {
      std::string text;
      if (auto scanned = scan_string(Sink::kKeepsText ? &text : nullptr); !scanned) return scanned;
      sink.string(std::move(text));
    } else if (c == 't' || c == 'f') {
      if (auto scanned = scan_literal(c == 't' ? "true" : "false"); !scanned) return scanned;
      sink.boolean(c == 't');
    } else if (c == 'n') {
      if (auto scanned = scan_literal("null"); !scanned) return scanned;
      sink.null();
    } else if (c == '-' || is_digit(c)) {
      ASSIGN_OR_RETURN(auto literal, scan_number());
      if (!sink.number(literal)) return fault_at(at, sink.problem);
    } else if (at == 0 && text_.starts_with(kByteOrderMark)) {
      return fault_at(at, "a byte-order mark is not allowed");
    } else {
      return fault_at(at, unexpected(c, "expected a value"));
    }

    // A value ended: close the containers that end with it, up to the next member.
    for (;;) {
      // The outermost value has ended. pos_ stays directly behind it, which raw_value relies on
      // for the end of its view.
      if (objects.empty()) return done;
      const bool object = objects.back();
      const char close = object ? '}' : ']';
      skip_white_space();
      if (pos_ >= text_.size()) {
        return fault_at(pos_, std::string("unexpected end of text, expected ',' or '") + close + "'");
      }
      const char next = text_[pos_];
      if (next == close) {
        ++pos_;
        objects.pop_back();
        sink.close();
        // The closed container is itself a value that has ended, so its parent is examined next.
        // For "[[1]]" this runs twice after the 1.
        continue;
      }
      if (next != ',') {
        return fault_at(pos_, unexpected(next, std::string("expected ',' or '") + close + "'"));
      }
      ++pos_;
      skip_white_space();
      if (pos_ < text_.size() && text_[pos_] == close) {
        return fault_at(pos_, std::string("a comma before '") + close + "' is not allowed");
      }
      if (object) {
        if (auto key = scan_member_key(sink); !key) return key;
      }
      break;
    }
  }
}

Result<Json> parse(std::string_view text, int max_depth) {
  Reader reader(text);
  auto value = reader.read_value(max_depth);
  if (!value) return value;
  // Without this step, text after the first value, as in "1 2", would go unnoticed.
  if (auto finished = reader.finish(); !finished) return fail(finished.error());
  return value;
}

// The replace handler puts U+FFFD in place of invalid UTF-8; the library's default would throw.
// compact does the same, on a single line.
std::string pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<std::string> string_member(const Json& object, std::string_view name) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// The fallback is used when the member is missing, when it is not a string or when object is no
// object. An empty string that is present is returned as it is.
std::string text_member(const Json& object, std::string_view name, std::string_view fallback) {
  std::optional<std::string> text = string_member(object, name);
  return text ? std::move(*text) : std::string(fallback);
}

namespace {

// Integers compare by value whether they are stored signed or unsigned, but a float equals only a
// float: 1 and 1.0 differ, while 0.0 and -0.0 are equal.
bool equal_numbers(const Json& a, const Json& b) {
  if (a.is_number_float() || b.is_number_float()) {
    return a.is_number_float() && b.is_number_float() &&
           a.get_ref<const Json::number_float_t&>() == b.get_ref<const Json::number_float_t&>();
  }
  const auto negative = [](const Json& v) {
    return v.is_number_integer() && !v.is_number_unsigned() && v.get_ref<const Json::number_integer_t&>() < 0;
  };
  const auto as_unsigned = [](const Json& v) {
    return v.is_number_unsigned() ? v.get_ref<const Json::number_unsigned_t&>()
                                  : static_cast<std::uint64_t>(v.get_ref<const Json::number_integer_t&>());
  };
  // Negative numbers are settled here, because the conversion below would turn -1 into
  // 18446744073709551615 and make it equal to that unsigned number.
  if (negative(a) || negative(b)) {
    return negative(a) && negative(b) &&
           a.get_ref<const Json::number_integer_t&>() == b.get_ref<const Json::number_integer_t&>();
  }
  return as_unsigned(a) == as_unsigned(b);
}

// Objects with more members than this are compared through an index of one side's keys.
constexpr std::size_t kIndexedObjectSize = 16;

}  // namespace

// The strict comparison: members must stand in the same order, and numbers must have the same
// stored type. Parsed "0" and "-0" therefore differ, being unsigned and signed. Pairs still to be
// compared wait in pending.
bool identical(const Json& a, const Json& b) {
  std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->type() != y->type()) return false;
    switch (x->type()) {
      case Json::value_t::object: {
        const auto& xs = x->get_ref<const Json::object_t&>();
        const auto& ys = y->get_ref<const Json::object_t&>();
        if (xs.size() != ys.size()) return false;
        // One test of i is enough for both iterators, since the sizes were found equal above.
        for (auto i = xs.begin(), j = ys.begin(); i != xs.end(); ++i, ++j) {
          if (i->first != j->first) return false;
          pending.emplace_back(&i->second, &j->second);
        }
        break;
      }
      case Json::value_t::array: {
        const auto& xs = x->get_ref<const Json::array_t&>();
        const auto& ys = y->get_ref<const Json::array_t&>();
        if (xs.size() != ys.size()) return false;
        for (std::size_t i = 0; i < xs.size(); ++i) pending.emplace_back(&xs[i], &ys[i]);
        break;
      }
      case Json::value_t::number_float:
        // Compares bits rather than values, so 0.0 and -0.0 differ, and a NaN equals another with
        // the same bits.
        if (std::bit_cast<std::uint64_t>(x->get<double>()) !=
            std::bit_cast<std::uint64_t>(y->get<double>())) {
          return false;
        }
        break;
      default:
        if (*x != *y) return false;
    }
  }
  return true;
}

// The lenient comparison: the order of object members does not matter, but the order of array
// elements does.
bool equal_unordered(const Json& a, const Json& b) {
  std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Has to come before the type test, because the same whole number may be stored as signed on
    // one side and unsigned on the other.
    if (x->is_number() && y->is_number()) {
      if (!equal_numbers(*x, *y)) return false;
      continue;
    }
    if (x->type() != y->type()) return false;
    if (x->is_array()) {
      const auto& xs = x->get_ref<const Json::array_t&>();
      const auto& ys = y->get_ref<const Json::array_t&>();
      if (xs.size() != ys.size()) return false;
      for (std::size_t i = 0; i < xs.size(); ++i) pending.emplace_back(&xs[i], &ys[i]);
    } else if (x->is_object()) {
      const auto& xs = x->get_ref<const Json::object_t&>();
      const auto& ys = y->get_ref<const Json::object_t&>();
      if (xs.size() != ys.size()) return false;
      if (xs.size() <= kIndexedObjectSize) {
        for (const auto& [key, value] : xs) {
          const auto found = ys.find(key);
          if (found == ys.end()) return false;
          pending.emplace_back(&value, &found->second);
        }
      } else {
        // Searching ys directly would be linear for each key and so quadratic overall. The index
        // holds views and pointers into ys, which stays unchanged while it is in use.
        std::unordered_map<std::string_view, const Json*> index;
        index.reserve(ys.size());
        for (const auto& [key, value] : ys) index.emplace(key, &value);
        for (const auto& [key, value] : xs) {
          const auto found = index.find(key);
          if (found == index.end()) return false;
          pending.emplace_back(&value, found->second);
        }
      }
    } else if (*x != *y) {
      return false;
    }
  }
  return true;
}

// Counts nested containers: 0 for a plain value, 1 for an empty array, 2 for [[1]]. level is the
// number of containers around a node.
int depth(const Json& value) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [node, level] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, level + 1);
    if (node->is_array()) {
      for (const auto& element : node->get_ref<const Json::array_t&>())
        pending.emplace_back(&element, level + 1);
    } else {
      for (const auto& [key, member] : node->get_ref<const Json::object_t&>()) {
        pending.emplace_back(&member, level + 1);
      }
    }
  }
  return deepest;
}

}  // namespace orvanta::json
