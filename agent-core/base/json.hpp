// JSON for the agent: nlohmann's ordered_json as the value type, a strict pull reader for the
// agent's own files and the cloud's answers, the pretty layout of state.json, and an equality
// that ignores member order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace orvanta::json {

using Json = nlohmann::ordered_json;

// Arrays and objects may nest this deep in all (the outermost value counting as level 1).
inline constexpr int kMaxDepth = 127;

// Strict pull reader over UTF-8 text: exactly standard JSON (RFC 8259), no comments, no trailing
// commas, no byte-order mark, no bytes that are not UTF-8; white space is blank, tab, LF and CR.
// Every error is a short description with the place where the fault was found.
//
// A value of another kind than the one asked for (or a number that read_u64 does not take) is
// refused without consuming anything. A text that is not JSON ends the reading: every later call
// fails with the same error.
class Reader {
 public:
  enum class Kind { Object, Array, String, Number, Bool, Null };

  // Reads `text` in place: the text must outlive the reader.
  explicit Reader(std::string_view text);

  // The kind of the next value, without consuming it.
  Result<Kind> peek_kind();

  // Objects: begin_object consumes '{'; next_key gives each member's decoded key (the caller then
  // reads or skips its value) and nullopt once the closing '}' is consumed.
  Status<> begin_object();
  Result<std::optional<std::string>> next_key();

  // Arrays: begin_array consumes '['; next_element is true when an element follows (the caller
  // then reads it) and false once the closing ']' is consumed.
  Status<> begin_array();
  Result<bool> next_element();

  Result<std::string> read_string();
  Result<bool> read_bool();
  Status<> read_null();
  // The literal text of a number, checked against the JSON grammar.
  Result<std::string_view> read_number();
  // An unsigned 64-bit integer written with digits only (no sign, fraction or exponent).
  Result<std::uint64_t> read_u64();

  // The next value as a Json; arrays and objects may nest at most `max_depth` levels (the value
  // itself counting as level 1). A key repeated within one object is an error.
  Result<Json> read_value(int max_depth);

  // Skips the next value, which must still be well-formed, at any depth and without recursion.
  Status<> skip_value();
  // The same, but the value may nest at most `max_depth` levels (the value itself counting as
  // level 1); a deeper one is an error like any other fault of the text.
  Status<> skip_value(int max_depth);
  // Skips the next value as skip_value(max_depth) does and gives its text as it stands, for a
  // caller that decides later whether to read it (with json::parse).
  Result<std::string_view> raw_value(int max_depth);

  // Succeeds when nothing but white space is left.
  Status<> finish();

  // Describes a fault at the current place, for callers that judge what they read.
  std::string error_here(std::string_view what) const;

 private:
  // A container opened with begin_object or begin_array and not yet closed.
  struct Open {
    bool object;
    bool has_members;
  };

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Open> open_;
  bool value_expected_ = true;        // the next call reads a value
  bool complete_ = false;             // the outermost value has been read whole
  std::optional<std::string> error_;  // set once the text proved not to be JSON

  std::string describe_at(std::size_t at, std::string_view what) const;
  Failure<std::string> fault_at(std::size_t at, std::string_view what);
  void skip_white_space();
  Status<> expect_value();
  void value_consumed();
  Status<> scan_string(std::string* out);
  Status<> scan_escape(std::string* out);
  Result<std::string_view> scan_number();
  Status<> scan_literal(std::string_view word);
  template <typename Sink>
  Status<> scan_member_key(Sink& sink);
  template <typename Sink>
  Status<> scan_value(Sink& sink);
  friend struct ReaderAccess;
};

// The whole text as one JSON value, read strictly (above), at most `max_depth` levels deep.
Result<Json> parse(std::string_view text, int max_depth = kMaxDepth);

// The layout of state.json: two blanks per level, one member or element a line, `[]` and `{}` for
// empty containers, strings escaped as JSON requires (control characters as \u00xx in lower-case
// hex, everything else as UTF-8), no newline after the last bracket.
std::string pretty(const Json& value);

// One-line JSON text.
std::string compact(const Json& value);

// The member `name` of an object when it is a JSON string; otherwise (no such member, another
// kind of value, not an object) `fallback`, the empty text unless told.
std::string text_member(const Json& object, std::string_view name, std::string_view fallback = {});

// The same, but what is not a string member is nullopt, for a caller that tells a missing text
// from an empty one.
std::optional<std::string> string_member(const Json& object, std::string_view name);

// JSON value equality: objects equal when they hold the same keys with equal values in any order;
// arrays element by element; numbers equal when both are whole numbers of equal value or both are
// non-whole numbers of equal value.
bool equal_unordered(const Json& a, const Json& b);

// Equal in every detail: the same types, object members in the same order, numbers with the same
// bits. Stricter than equal_unordered (what is identical is also equal) and cheaper.
bool identical(const Json& a, const Json& b);

// Nesting depth: 0 for a scalar, 1 for an array or object of scalars, and so on (no recursion).
int depth(const Json& value);

}  // namespace orvanta::json
