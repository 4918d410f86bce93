#include "state/state_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "state/state_schema.hpp"

namespace orvanta::state {
namespace {

using json::Json;
using json::Reader;
using Kind = json::Reader::Kind;

// The parts one after the other (the messages below are built from many small pieces).
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const auto part : parts) out += part;
  return out;
}

// The text is made in a buffer of this size (growing only for one string larger than it); when
// the text goes to a sink, the buffer is handed on each time it fills.
constexpr std::size_t kBufferSize = 32 * 1024;

// ---------------------------------------------------------------------------------------------
// Writing

// The bytes a JSON string cannot hold as they are: control characters, '"' and '\\'.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// True when one of the eight bytes of `word` needs an escape (the classic tests for a byte below
// a bound and for a zero byte, eight bytes at a time; exact for "any of them").
constexpr bool any_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) != 0;
}

// Blanks for the indentation of a line, copied in one piece.
constexpr std::size_t kIndentChunk = 32;
constexpr char kBlanks[kIndentChunk + 1] = "                                ";

// The layout of state.json, written straight into one buffer: two blanks per level, one member
// or element a line, `{}` and `[]` for empty containers, strings escaped as JSON requires and
// nothing more. The same bytes as json::pretty gives for the equivalent value, without building
// that value first.
class Layout {
 public:
  // Without a sink the whole text stays in the buffer, for take().
  explicit Layout(const PieceSink* sink) : sink_(sink) { out_.resize(kBufferSize); }

  // A layout whose text stands `depth` containers deep (for a piece written on its own and put in
  // its place later, with `text`).
  static Layout at_depth(std::size_t depth) {
    Layout layout(nullptr);
    layout.has_members_.assign(depth, 1);
    return layout;
  }

  // Text made by a layout at the depth of the current place, as it is. A long one goes to the
  // sink as a piece of its own rather than through the buffer.
  void text(std::string_view made) {
    if (sink_ != nullptr && made.size() >= kBufferSize / 2) {
      flush();
      hand_on(made);
      return;
    }
    put(made);
  }

  void open_object() { open('{'); }
  void close_object() { close('}'); }
  void open_array() { open('['); }
  void close_array() { close(']'); }

  // Starts the next member of the open object.
  void key(std::string_view name) {
    next_line();
    string(name);
    put(": ");
  }
  // Starts the next element of the open array.
  void element() { next_line(); }

  void string(std::string_view text) {
    // Room for the worst case: every byte escaped in six, and the quotation marks.
    char* at = room(6 * text.size() + 2);
    *at++ = '"';
    const char* from = text.data();
    const char* const end = from + text.size();
    // Eight bytes at a time while none of them needs an escape, then byte by byte.
    while (end - from >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, from, 8);
      if (any_needs_escape(word)) break;
      std::memcpy(at, from, 8);
      at += 8;
      from += 8;
    }
    for (; from != end; ++from) {
      const auto byte = static_cast<unsigned char>(*from);
      if (kNeedsEscape[byte]) {
        at = escape(at, byte);
      } else {
        *at++ = *from;
      }
    }
    *at++ = '"';
    used_ = static_cast<std::size_t>(at - out_.data());
  }

  void number(std::uint64_t value) { whole_number(value); }
  void boolean(bool value) { put(value ? std::string_view("true") : std::string_view("false")); }
  void null() { put("null"); }

  // A JSON value as held, its object members in the order held.
  void value(const Json& value) {
    switch (value.type()) {
      case Json::value_t::object:
        open_object();
        for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
          key(name);
          this->value(member);
        }
        close_object();
        return;
      case Json::value_t::array:
        open_array();
        for (const auto& item : value.get_ref<const Json::array_t&>()) {
          element();
          this->value(item);
        }
        close_array();
        return;
      case Json::value_t::string: string(value.get_ref<const std::string&>()); return;
      case Json::value_t::boolean: boolean(value.get<bool>()); return;
      case Json::value_t::null: null(); return;
      case Json::value_t::number_unsigned: whole_number(value.get<std::uint64_t>()); return;
      case Json::value_t::number_integer: whole_number(value.get<std::int64_t>()); return;
      default:
        // Fractions and exponents: the JSON library's shortest form that reads back exactly.
        put(json::compact(value));
        return;
    }
  }

  std::string take() && {
    out_.resize(used_);
    return std::move(out_);
  }

  // Hands what is left to the sink; gives the sink's first refusal, if any.
  Status<> finish() {
    flush();
    if (sink_error_) return fail(std::move(*sink_error_));
    return done;
  }

 private:
  // Makes room for `size` more bytes and gives the place where they go.
  char* room(std::size_t size) {
    if (out_.size() - used_ < size) grow(size);
    return out_.data() + used_;
  }

  void grow(std::size_t size) {
    if (sink_ != nullptr) flush();
    if (out_.size() - used_ < size) out_.resize(std::max(2 * out_.size(), used_ + size));
  }

  void flush() {
    if (sink_ == nullptr || used_ == 0) return;
    hand_on(std::string_view(out_.data(), used_));
    used_ = 0;
  }

  void hand_on(std::string_view piece) {
    if (sink_error_) return;
    auto taken = (*sink_)(piece);
    if (!taken) sink_error_ = std::move(taken).error();
  }

  void put(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  template <typename Integer>
  void whole_number(Integer value) {
    char* at = room(24);
    used_ = static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - out_.data());
  }

  void open(char bracket) {
    *room(1) = bracket;
    ++used_;
    has_members_.push_back(0);
  }

  void close(char bracket) {
    const bool had_members = has_members_.back() != 0;
    has_members_.pop_back();
    if (had_members) line_break(false);
    *room(1) = bracket;
    ++used_;
  }

  void next_line() {
    line_break(has_members_.back() != 0);
    has_members_.back() = 1;
  }

  // An optional comma, a line feed and the indentation of the current level.
  void line_break(bool comma) {
    const std::size_t indent = 2 * has_members_.size();
    char* at = room(2 + std::max(indent, kIndentChunk));
    if (comma) *at++ = ',';
    *at++ = '\n';
    if (indent <= kIndentChunk) {
      std::memcpy(at, kBlanks, kIndentChunk);  // the blanks past the indent are written over
    } else {
      std::memset(at, ' ', indent);
    }
    used_ = static_cast<std::size_t>(at + indent - out_.data());
  }

  static char* escape(char* at, unsigned char c) {
    *at++ = '\\';
    switch (c) {
      case '"': *at++ = '"'; return at;
      case '\\': *at++ = '\\'; return at;
      case '\b': *at++ = 'b'; return at;
      case '\t': *at++ = 't'; return at;
      case '\n': *at++ = 'n'; return at;
      case '\f': *at++ = 'f'; return at;
      case '\r': *at++ = 'r'; return at;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        const char code[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        std::memcpy(at, code, sizeof code);
        return at + sizeof code;
      }
    }
  }

  const PieceSink* sink_;
  std::optional<std::string> sink_error_;
  std::string out_;  // the text not yet handed on, then room to grow: only used_ bytes count
  std::size_t used_ = 0;
  std::vector<char> has_members_;  // one entry for each open container: 1 once it has one
};

// Byte-for-byte equality by the schema, paths too (unlike same_state): whether a list's text as
// written before can stand for it.
template <typename Codec, typename T>
bool identical(Codec, const T& a, const T& b);
bool identical(schema::ArgPartObject, const ArgPart& a, const ArgPart& b);
template <typename Record>
bool identical(schema::Nested<Record>, const Record& a, const Record& b);
template <typename Element, typename T>
bool identical(schema::List<Element>, const std::vector<T>& a, const std::vector<T>& b);

template <typename Codec, typename T>
bool identical(Codec, const T& a, const T& b) {
  return a == b;
}

bool identical(schema::ArgPartObject, const ArgPart& a, const ArgPart& b) {
  return a.kind == b.kind && a.text == b.text;
}

template <typename Record>
bool identical(schema::Nested<Record>, const Record& a, const Record& b) {
  return schema::all_fields<Record>(
      [&](const auto& field) { return identical(field.codec, a.*(field.member), b.*(field.member)); });
}

template <typename Element, typename T>
bool identical(schema::List<Element>, const std::vector<T>& a, const std::vector<T>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const T& x, const T& y) { return identical(Element{}, x, y); });
}

// Writes the records of a State in the order of their schema. A text that is not UTF-8 cannot be
// written as JSON: the first one found is kept as the error.
class StateWriter {
 public:
  explicit StateWriter(const PieceSink* sink) : out_(sink) {}
  explicit StateWriter(Layout layout) : out_(std::move(layout)) {}

  // The whole text, when made without a sink.
  Result<std::string> text_of(const State& state) {
    record(state);
    if (error_) return fail(std::move(*error_));
    return std::move(out_).take();
  }

  // The text handed to the sink, piece by piece.
  Status<> send(const State& state) {
    record(state);
    auto sent = out_.finish();
    if (error_) return fail(std::move(*error_));
    return sent;
  }

  // The same, with the lists identical to the memo's taken from it; the memo is renewed once the
  // whole text is made.
  Status<> send(const std::shared_ptr<const State>& state, StateTextMemo& memo) {
    const State* before = memo.lists.size() == schema::kFieldCount<State> ? memo.state.get() : nullptr;
    std::vector<std::shared_ptr<const std::string>> lists(schema::kFieldCount<State>);
    std::size_t place = 0;
    out_.open_object();
    schema::for_each_field<State>([&](const auto& field) {
      out_.key(field.key);
      state_field(field.codec, field, *state, before, before == nullptr ? nullptr : &memo.lists[place],
                  lists[place]);
      ++place;
    });
    out_.close_object();
    auto sent = out_.finish();
    if (error_) return fail(std::move(*error_));
    memo.state = state;
    memo.lists = std::move(lists);
    return sent;
  }

 private:
  // A field of the State other than a list: written as any field.
  template <typename Codec, typename Field>
  void state_field(Codec codec, const Field& field, const State& state, const State*,
                   const std::shared_ptr<const std::string>*, std::shared_ptr<const std::string>&) {
    write(codec, state.*(field.member), field.key);
  }

  // A list of the State: the memo's text when the memo's State holds the identical list, else
  // made on its own; kept for the next text either way.
  template <typename Element, typename Field>
  void state_field(schema::List<Element> codec, const Field& field, const State& state, const State* before,
                   const std::shared_ptr<const std::string>* before_text,
                   std::shared_ptr<const std::string>& kept) {
    const auto& items = state.*(field.member);
    if (before != nullptr && *before_text && identical(codec, before->*(field.member), items)) {
      kept = *before_text;
    } else {
      StateWriter list(Layout::at_depth(1));  // a member of the State object
      list.write(codec, items, field.key);
      if (list.error_) note_error(std::move(*list.error_));
      kept = std::make_shared<const std::string>(std::move(list.out_).take());
    }
    out_.text(*kept);
  }

  template <typename Record>
  void record(const Record& value) {
    out_.open_object();
    schema::for_each_field<Record>([&](const auto& field) {
      out_.key(field.key);
      write(field.codec, value.*(field.member), field.key);
    });
    out_.close_object();
  }

  void write(schema::Text, const std::string& value, std::string_view key) {
    if (!text::is_valid_utf8(value)) {
      note_error(
          join({"the text of \"", key, "\" is not valid UTF-8: \"", text::decode_utf8_lossy(value), "\""}));
    }
    out_.string(value);
  }

  // A path of this PC. A path whose bytes are not UTF-8 has no Unicode form.
  void write(schema::Path, const std::string& value, std::string_view key) {
    if (!text::is_valid_utf8(value)) {
      note_error(
          join({"the path in \"", key, "\" has no Unicode form: \"", text::decode_utf8_lossy(value), "\""}));
    }
    out_.string(value);
  }

  void write(schema::OptionalText, const std::optional<std::string>& value, std::string_view key) {
    if (value) {
      write(schema::Text{}, *value, key);
    } else {
      out_.null();
    }
  }

  void write(schema::Flag, bool value, std::string_view) { out_.boolean(value); }
  void write(schema::Count, std::uint64_t value, std::string_view) { out_.number(value); }

  void write(schema::OptionalCount, const std::optional<std::uint64_t>& value, std::string_view) {
    if (value) {
      out_.number(*value);
    } else {
      out_.null();
    }
  }

  void write(schema::FolderMode, Mode value, std::string_view) { out_.string(mode_text(value)); }

  void write(schema::ArgPartObject, const ArgPart& value, std::string_view) {
    out_.open_object();
    const std::string_view member = value.kind == ArgPart::Kind::Value ? "value" : "param";
    out_.key(member);
    write(schema::Text{}, value.text, member);
    out_.close_object();
  }

  // The offers' text is made once per list and kept with it: the offers change seldom, while
  // every switch or approval saves the whole State.
  void write(schema::Offers, const OfferList& offers, std::string_view) {
    out_.text(offers
                  .derived<OffersText>([](const std::vector<Json>& items) {
                    Layout layout = Layout::at_depth(1);  // a member of the State object
                    layout.open_array();
                    for (const Json& offer : items) {
                      layout.element();
                      layout.value(offer);
                    }
                    layout.close_array();
                    return OffersText{std::move(layout).take()};
                  })
                  .text);
  }

  struct OffersText {
    std::string text;
  };

  template <typename Record>
  void write(schema::Nested<Record>, const Record& value, std::string_view) {
    record(value);
  }

  template <typename Record>
  void write(schema::OptionalNested<Record>, const std::optional<Record>& value, std::string_view) {
    if (value) {
      record(*value);
    } else {
      out_.null();
    }
  }

  template <typename Element, typename T>
  void write(schema::List<Element>, const std::vector<T>& items, std::string_view key) {
    out_.open_array();
    for (const T& item : items) {
      out_.element();
      write(Element{}, item, key);
    }
    out_.close_array();
  }

  void note_error(std::string error) {
    if (!error_) error_ = std::move(error);
  }

  Layout out_;
  std::optional<std::string> error_;
};

// ---------------------------------------------------------------------------------------------
// Reading

// The State object is the first level and its lists the second, so an offer (an element of
// `programs` or `skills`) may nest this deep itself.
constexpr int kOfferDepth = json::kMaxDepth - 2;

// Reads the records of a State from the pull reader by their schema; every value is checked
// against the type its key must have.
class StateReader {
 public:
  explicit StateReader(std::string_view bytes) : in_(bytes) {}

  Result<State> read() {
    State state;
    TRY(record(state));
    TRY(in_.finish());
    return state;
  }

 private:
  // Reads one record object. Keys the record does not have are skipped with their values, however
  // deep; a key given twice, or a required key missing, refuses the whole text.
  template <typename Record>
  Status<> record(Record& out) {
    constexpr std::string_view what = schema::Schema<Record>::what;
    ASSIGN_OR_RETURN(const Kind kind, in_.peek_kind());
    if (kind != Kind::Object) return fail(in_.error_here(join({what, " must be a JSON object"})));
    TRY(in_.begin_object());
    std::array<bool, schema::kFieldCount<Record>> seen{};
    for (;;) {
      ASSIGN_OR_RETURN(const std::optional<std::string> key, in_.next_key());
      if (!key) break;
      std::size_t index = 0;
      bool known = false;
      Status<> read = done;
      schema::all_fields<Record>([&](const auto& field) {
        if (field.key != *key) {
          ++index;
          return true;
        }
        known = true;
        if (seen[index]) {
          read = fail(in_.error_here(join({"the key \"", *key, "\" appears twice in ", what})));
        } else {
          seen[index] = true;
          read = this->read(field.codec, out.*(field.member), field.key);
        }
        return false;
      });
      if (!known) {
        TRY(in_.skip_value());
        continue;
      }
      TRY(std::move(read));
    }
    std::size_t index = 0;
    Status<> complete = done;
    schema::all_fields<Record>([&](const auto& field) {
      if (field.required && !seen[index]) {
        complete = fail(in_.error_here(join({what, " must have the key \"", field.key, "\""})));
        return false;
      }
      ++index;
      return true;
    });
    return complete;
  }

  // The kind of the next value, or an error naming what `key` must be.
  Status<> expect(Kind wanted, std::string_view key, std::string_view what) {
    ASSIGN_OR_RETURN(const Kind kind, in_.peek_kind());
    if (kind != wanted) return fail(in_.error_here(join({"\"", key, "\" must be ", what})));
    return done;
  }

  Result<bool> next_is_null() {
    ASSIGN_OR_RETURN(const Kind kind, in_.peek_kind());
    if (kind != Kind::Null) return false;
    TRY(in_.read_null());
    return true;
  }

  Status<> read(schema::Text, std::string& out, std::string_view key) {
    TRY(expect(Kind::String, key, "a string"));
    ASSIGN_OR_RETURN(out, in_.read_string());
    return done;
  }

  Status<> read(schema::Path, std::string& out, std::string_view key) {
    return read(schema::Text{}, out, key);
  }

  Status<> read(schema::OptionalText, std::optional<std::string>& out, std::string_view key) {
    ASSIGN_OR_RETURN(const bool null, next_is_null());
    if (null) {
      out.reset();
      return done;
    }
    TRY(expect(Kind::String, key, "a string or null"));
    ASSIGN_OR_RETURN(out, in_.read_string());
    return done;
  }

  Status<> read(schema::Flag, bool& out, std::string_view key) {
    TRY(expect(Kind::Bool, key, "true or false"));
    ASSIGN_OR_RETURN(out, in_.read_bool());
    return done;
  }

  Status<> read(schema::Count, std::uint64_t& out, std::string_view key) {
    TRY(expect(Kind::Number, key, "an unsigned whole number"));
    auto value = in_.read_u64();
    if (!value) return fail(join({value.error(), " for \"", key, "\""}));
    out = *value;
    return done;
  }

  Status<> read(schema::OptionalCount, std::optional<std::uint64_t>& out, std::string_view key) {
    ASSIGN_OR_RETURN(const bool null, next_is_null());
    if (null) {
      out.reset();
      return done;
    }
    std::uint64_t value = 0;
    TRY(read(schema::Count{}, value, key));
    out = value;
    return done;
  }

  Status<> read(schema::FolderMode, Mode& out, std::string_view key) {
    TRY(expect(Kind::String, key, "\"read\" or \"write\""));
    ASSIGN_OR_RETURN(const std::string value, in_.read_string());
    const std::optional<Mode> mode = mode_from_text(value);
    if (!mode) return fail(in_.error_here("\"mode\" must be \"read\" or \"write\""));
    out = *mode;
    return done;
  }

  // An argument part: an object with exactly one member, `value` or `param`, holding a string.
  Status<> read(schema::ArgPartObject, ArgPart& out, std::string_view) {
    constexpr std::string_view kShape =
        "an argument part must be an object with one member, \"value\" or \"param\", holding a "
        "string";
    ASSIGN_OR_RETURN(const Kind kind, in_.peek_kind());
    if (kind != Kind::Object) return fail(in_.error_here(kShape));
    TRY(in_.begin_object());
    ASSIGN_OR_RETURN(const std::optional<std::string> key, in_.next_key());
    if (!key) return fail(in_.error_here(kShape));
    if (*key == "value") {
      out.kind = ArgPart::Kind::Value;
    } else if (*key == "param") {
      out.kind = ArgPart::Kind::Param;
    } else {
      return fail(in_.error_here(kShape));
    }
    TRY(read(schema::Text{}, out.text, *key));
    ASSIGN_OR_RETURN(const std::optional<std::string> end, in_.next_key());
    if (end) return fail(in_.error_here(kShape));
    return done;
  }

  // The cloud's offers: any JSON values, held as read, members in the order read.
  Status<> read(schema::Offers, OfferList& out, std::string_view key) {
    std::vector<Json> offers;
    TRY(list(offers, key, [this](Json& element) -> Status<> {
      ASSIGN_OR_RETURN(element, in_.read_value(kOfferDepth));
      return done;
    }));
    out = OfferList(std::move(offers));
    return done;
  }

  template <typename Record>
  Status<> read(schema::Nested<Record>, Record& out, std::string_view) {
    return record(out);
  }

  template <typename Record>
  Status<> read(schema::OptionalNested<Record>, std::optional<Record>& out, std::string_view) {
    ASSIGN_OR_RETURN(const bool null, next_is_null());
    if (null) {
      out.reset();
      return done;
    }
    Record value;
    TRY(record(value));
    out = std::move(value);
    return done;
  }

  template <typename Element, typename T>
  Status<> read(schema::List<Element>, std::vector<T>& out, std::string_view key) {
    return list(out, key, [&](T& element) { return read(Element{}, element, key); });
  }

  // A list: an array (never null) whose elements `read_element` reads in order.
  template <typename T, typename ReadElement>
  Status<> list(std::vector<T>& out, std::string_view key, ReadElement read_element) {
    TRY(expect(Kind::Array, key, "an array"));
    TRY(in_.begin_array());
    out.clear();
    for (;;) {
      ASSIGN_OR_RETURN(const bool more, in_.next_element());
      if (!more) return done;
      T element{};
      TRY(read_element(element));
      out.push_back(std::move(element));
    }
  }

  Reader in_;
};

}  // namespace

Result<std::string> state_to_json(const State& state) { return StateWriter(nullptr).text_of(state); }

Status<> write_state_json(const State& state, const PieceSink& sink) {
  return StateWriter(&sink).send(state);
}

Status<> write_state_json(const std::shared_ptr<const State>& state, const PieceSink& sink,
                          StateTextMemo& memo) {
  return StateWriter(&sink).send(state, memo);
}

Result<State> state_from_json(std::string_view bytes) { return StateReader(bytes).read(); }

}  // namespace orvanta::state
