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
    if (!sink_error_) {
      auto taken = (*sink_)(std::string_view(out_.data(), used_));
      if (!taken) sink_error_ = std::move(taken).error();
    }
    used_ = 0;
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

// Writes the records of a State in their key order. A text that is not UTF-8 cannot be written
// as JSON: the first one found is kept as the error.
class StateWriter {
 public:
  explicit StateWriter(const PieceSink* sink) : out_(sink) {}

  // The whole text, when made without a sink.
  Result<std::string> text_of(const State& state) {
    write(state);
    if (error_) return fail(std::move(*error_));
    return std::move(out_).take();
  }

  // The text handed to the sink, piece by piece.
  Status<> send(const State& state) {
    write(state);
    auto sent = out_.finish();
    if (error_) return fail(std::move(*error_));
    return sent;
  }

 private:
  void write(const State& state) {
    out_.open_object();
    out_.key("cloud_url");
    optional_text(state.cloud_url, "cloud_url");
    out_.key("link");
    if (state.link) {
      link(*state.link);
    } else {
      out_.null();
    }
    out_.key("paused");
    out_.boolean(state.paused);
    out_.key("programs");
    list(state.programs, [this](const Json& offer) { out_.value(offer); });
    out_.key("approved");
    list(state.approved, [this](const Approved& a) { approved(a); });
    out_.key("skills");
    list(state.skills, [this](const Json& offer) { out_.value(offer); });
    out_.key("approved_skills");
    list(state.approved_skills, [this](const ApprovedSkill& s) { approved_skill(s); });
    out_.key("placed_skills");
    list(state.placed_skills, [this](const PlacedSkill& s) { placed_skill(s); });
    out_.key("folders");
    list(state.folders, [this](const Folder& f) { folder(f); });
    out_.key("any_program");
    out_.boolean(state.any_program);
    out_.key("screen_control");
    out_.boolean(state.screen_control);
    out_.key("dev_access");
    out_.boolean(state.dev_access);
    out_.key("android_dev");
    out_.boolean(state.android_dev);
    out_.close_object();
  }

  void text(std::string_view value, std::string_view key) {
    if (!text::is_valid_utf8(value)) {
      note_error(
          join({"the text of \"", key, "\" is not valid UTF-8: \"", text::decode_utf8_lossy(value), "\""}));
    }
    out_.string(value);
  }

  // A path of this PC. A path whose bytes are not UTF-8 has no Unicode form.
  void path(std::string_view value, std::string_view key) {
    if (!text::is_valid_utf8(value)) {
      note_error(
          join({"the path in \"", key, "\" has no Unicode form: \"", text::decode_utf8_lossy(value), "\""}));
    }
    out_.string(value);
  }

  void optional_text(const std::optional<std::string>& value, std::string_view key) {
    if (value) {
      text(*value, key);
    } else {
      out_.null();
    }
  }

  void note_error(std::string error) {
    if (!error_) error_ = std::move(error);
  }

  template <typename T, typename Write>
  void list(const std::vector<T>& items, Write write) {
    out_.open_array();
    for (const auto& item : items) {
      out_.element();
      write(item);
    }
    out_.close_array();
  }

  void link(const Link& value) {
    out_.open_object();
    out_.key("id");
    text(value.id, "id");
    out_.key("cloud_url");
    text(value.cloud_url, "cloud_url");
    out_.key("name");
    text(value.name, "name");
    out_.key("code");
    optional_text(value.code, "code");
    out_.key("expires_at");
    if (value.expires_at) {
      out_.number(*value.expires_at);
    } else {
      out_.null();
    }
    out_.key("agent");
    if (value.agent) {
      out_.open_object();
      out_.key("name");
      text(value.agent->name, "name");
      out_.key("label");
      text(value.agent->label, "label");
      out_.close_object();
    } else {
      out_.null();
    }
    out_.close_object();
  }

  void arg_part(const ArgPart& value) {
    out_.open_object();
    const std::string_view member = value.kind == ArgPart::Kind::Value ? "value" : "param";
    out_.key(member);
    text(value.text, member);
    out_.close_object();
  }

  void approved(const Approved& value) {
    out_.open_object();
    out_.key("name");
    text(value.name, "name");
    out_.key("command");
    text(value.command, "command");
    out_.key("args");
    list(value.args, [this](const ArgPart& a) { arg_part(a); });
    out_.key("path");
    path(value.path, "path");
    out_.close_object();
  }

  void files(const std::vector<SyncedFile>& items) {
    list(items, [this](const SyncedFile& file) {
      out_.open_object();
      out_.key("path");
      text(file.path, "path");
      out_.key("id");
      text(file.id, "id");
      out_.key("size");
      out_.number(file.size);
      out_.close_object();
    });
  }

  void script(const ApprovedScript& value) {
    out_.open_object();
    out_.key("name");
    text(value.name, "name");
    out_.key("command");
    text(value.command, "command");
    out_.key("description");
    text(value.description, "description");
    out_.key("program");
    path(value.program, "program");
    out_.key("in_folder");
    out_.boolean(value.in_folder);
    out_.close_object();
  }

  void approved_skill(const ApprovedSkill& value) {
    out_.open_object();
    out_.key("name");
    text(value.name, "name");
    out_.key("files");
    files(value.files);
    out_.key("scripts");
    list(value.scripts, [this](const ApprovedScript& s) { script(s); });
    out_.close_object();
  }

  void placed_skill(const PlacedSkill& value) {
    out_.open_object();
    out_.key("name");
    text(value.name, "name");
    out_.key("files");
    files(value.files);
    out_.close_object();
  }

  void folder(const Folder& value) {
    out_.open_object();
    out_.key("id");
    text(value.id, "id");
    out_.key("name");
    text(value.name, "name");
    out_.key("path");
    path(value.path, "path");
    out_.key("mode");
    out_.string(value.mode == Mode::Read ? "read" : "write");
    out_.key("description");
    text(value.description, "description");
    out_.close_object();
  }

  Layout out_;
  std::optional<std::string> error_;
};

// ---------------------------------------------------------------------------------------------
// Reading


// One key of a record: its name and whether a file must give it.
struct Key {
  std::string_view name;
  bool required;
};

// The State object is the first level and its lists the second, so an offer (an element of
// `programs` or `skills`) may nest this deep itself.
constexpr int kOfferDepth = json::kMaxDepth - 2;

// Reads the records of a State from the pull reader; every value is checked against the type
// its key must have.
class StateReader {
 public:
  explicit StateReader(std::string_view bytes) : in_(bytes) {}

  Result<State> read() {
    State state;
    TRY(read_state(state));
    TRY(in_.finish());
    return state;
  }

 private:
  // Reads one record object. `read_member(i)` reads the value of the record's key `keys[i]`;
  // keys the record does not have are skipped with their values, however deep.
  template <std::size_t N, typename ReadMember>
  Status<> read_record(std::string_view record, const std::array<Key, N>& keys, ReadMember read_member) {
    auto kind = in_.peek_kind();
    if (!kind) return fail(std::move(kind).error());
    if (*kind != Kind::Object) {
      return fail(in_.error_here(join({record, " must be a JSON object"})));
    }
    TRY(in_.begin_object());
    std::array<bool, N> seen{};
    for (;;) {
      auto key = in_.next_key();
      if (!key) return fail(std::move(key).error());
      if (!key->has_value()) break;
      std::size_t index = 0;
      while (index < N && keys[index].name != **key) ++index;
      if (index == N) {
        TRY(in_.skip_value());
        continue;
      }
      if (seen[index]) {
        return fail(in_.error_here(join({"the key \"", **key, "\" appears twice in ", record})));
      }
      seen[index] = true;
      TRY(read_member(index));
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (keys[i].required && !seen[i]) {
        return fail(in_.error_here(join({record, " must have the key \"", keys[i].name, "\""})));
      }
    }
    return done;
  }

  // The kind of the next value, or an error naming what `key` must be.
  Status<> expect(Kind wanted, std::string_view key, std::string_view what) {
    auto kind = in_.peek_kind();
    if (!kind) return fail(std::move(kind).error());
    if (*kind != wanted) {
      return fail(in_.error_here(join({"\"", key, "\" must be ", what})));
    }
    return done;
  }

  Result<bool> next_is_null() {
    auto kind = in_.peek_kind();
    if (!kind) return fail(std::move(kind).error());
    if (*kind != Kind::Null) return false;
    TRY(in_.read_null());
    return true;
  }

  Status<> read_text(std::string& out, std::string_view key) {
    TRY(expect(Kind::String, key, "a string"));
    auto value = in_.read_string();
    if (!value) return fail(std::move(value).error());
    out = std::move(*value);
    return done;
  }

  Status<> read_optional_text(std::optional<std::string>& out, std::string_view key) {
    auto null = next_is_null();
    if (!null) return fail(std::move(null).error());
    if (*null) {
      out.reset();
      return done;
    }
    TRY(expect(Kind::String, key, "a string or null"));
    auto value = in_.read_string();
    if (!value) return fail(std::move(value).error());
    out = std::move(*value);
    return done;
  }

  Status<> read_flag(bool& out, std::string_view key) {
    TRY(expect(Kind::Bool, key, "true or false"));
    auto value = in_.read_bool();
    if (!value) return fail(std::move(value).error());
    out = *value;
    return done;
  }

  Status<> read_unsigned(std::uint64_t& out, std::string_view key) {
    TRY(expect(Kind::Number, key, "an unsigned whole number"));
    auto value = in_.read_u64();
    if (!value) {
      return fail(join({value.error(), " for \"", key, "\""}));
    }
    out = *value;
    return done;
  }

  Status<> read_optional_unsigned(std::optional<std::uint64_t>& out, std::string_view key) {
    auto null = next_is_null();
    if (!null) return fail(std::move(null).error());
    if (*null) {
      out.reset();
      return done;
    }
    std::uint64_t value = 0;
    TRY(read_unsigned(value, key));
    out = value;
    return done;
  }

  // A list: an array (never null) whose elements `read_element` reads in order.
  template <typename T, typename ReadElement>
  Status<> read_list(std::vector<T>& out, std::string_view key, ReadElement read_element) {
    TRY(expect(Kind::Array, key, "an array"));
    TRY(in_.begin_array());
    out.clear();
    for (;;) {
      auto more = in_.next_element();
      if (!more) return fail(std::move(more).error());
      if (!*more) return done;
      T element{};
      TRY(read_element(element));
      out.push_back(std::move(element));
    }
  }

  // The cloud's offers: any JSON values, held as read, members in the order read.
  Status<> read_offers(std::vector<Json>& out, std::string_view key) {
    return read_list(out, key, [this](Json& element) -> Status<> {
      auto value = in_.read_value(kOfferDepth);
      if (!value) return fail(std::move(value).error());
      element = std::move(*value);
      return done;
    });
  }

  Status<> read_mode(Mode& out) {
    TRY(expect(Kind::String, "mode", "\"read\" or \"write\""));
    auto value = in_.read_string();
    if (!value) return fail(std::move(value).error());
    if (*value == "read") {
      out = Mode::Read;
    } else if (*value == "write") {
      out = Mode::Write;
    } else {
      return fail(in_.error_here("\"mode\" must be \"read\" or \"write\""));
    }
    return done;
  }

  // An argument part: an object with exactly one member, `value` or `param`, holding a string.
  Status<> read_arg_part(ArgPart& out) {
    constexpr std::string_view kShape =
        "an argument part must be an object with one member, \"value\" or \"param\", holding a "
        "string";
    auto kind = in_.peek_kind();
    if (!kind) return fail(std::move(kind).error());
    if (*kind != Kind::Object) return fail(in_.error_here(kShape));
    TRY(in_.begin_object());
    auto key = in_.next_key();
    if (!key) return fail(std::move(key).error());
    if (!key->has_value()) return fail(in_.error_here(kShape));
    if (**key == "value") {
      out.kind = ArgPart::Kind::Value;
    } else if (**key == "param") {
      out.kind = ArgPart::Kind::Param;
    } else {
      return fail(in_.error_here(kShape));
    }
    TRY(expect(Kind::String, **key, "a string"));
    auto value = in_.read_string();
    if (!value) return fail(std::move(value).error());
    out.text = std::move(*value);
    auto end = in_.next_key();
    if (!end) return fail(std::move(end).error());
    if (end->has_value()) return fail(in_.error_here(kShape));
    return done;
  }

  Status<> read_agent(AgentName& out) {
    static constexpr std::array<Key, 2> kKeys{{{"name", true}, {"label", true}}};
    return read_record("an agent", kKeys, [&](std::size_t i) -> Status<> {
      return i == 0 ? read_text(out.name, "name") : read_text(out.label, "label");
    });
  }

  Status<> read_link(Link& out) {
    static constexpr std::array<Key, 6> kKeys{{{"id", true},
                                               {"cloud_url", true},
                                               {"name", true},
                                               {"code", false},
                                               {"expires_at", false},
                                               {"agent", false}}};
    return read_record("a link", kKeys, [&](std::size_t i) -> Status<> {
      switch (i) {
        case 0: return read_text(out.id, "id");
        case 1: return read_text(out.cloud_url, "cloud_url");
        case 2: return read_text(out.name, "name");
        case 3: return read_optional_text(out.code, "code");
        case 4: return read_optional_unsigned(out.expires_at, "expires_at");
        default: return read_optional_agent(out.agent);
      }
    });
  }

  Status<> read_optional_agent(std::optional<AgentName>& out) {
    auto null = next_is_null();
    if (!null) return fail(std::move(null).error());
    if (*null) {
      out.reset();
      return done;
    }
    AgentName agent;
    TRY(read_agent(agent));
    out = std::move(agent);
    return done;
  }

  Status<> read_optional_link(std::optional<Link>& out) {
    auto null = next_is_null();
    if (!null) return fail(std::move(null).error());
    if (*null) {
      out.reset();
      return done;
    }
    Link link;
    TRY(read_link(link));
    out = std::move(link);
    return done;
  }

  Status<> read_approved(Approved& out) {
    static constexpr std::array<Key, 4> kKeys{
        {{"name", true}, {"command", true}, {"args", true}, {"path", true}}};
    return read_record("a program approval", kKeys, [&](std::size_t i) -> Status<> {
      switch (i) {
        case 0: return read_text(out.name, "name");
        case 1: return read_text(out.command, "command");
        case 2: return read_list(out.args, "args", [this](ArgPart& part) { return read_arg_part(part); });
        default: return read_text(out.path, "path");
      }
    });
  }

  Status<> read_synced_file(SyncedFile& out) {
    static constexpr std::array<Key, 3> kKeys{{{"path", true}, {"id", true}, {"size", true}}};
    return read_record("a skill file", kKeys, [&](std::size_t i) -> Status<> {
      switch (i) {
        case 0: return read_text(out.path, "path");
        case 1: return read_text(out.id, "id");
        default: return read_unsigned(out.size, "size");
      }
    });
  }

  Status<> read_files(std::vector<SyncedFile>& out) {
    return read_list(out, "files", [this](SyncedFile& file) { return read_synced_file(file); });
  }

  Status<> read_script(ApprovedScript& out) {
    static constexpr std::array<Key, 5> kKeys{
        {{"name", true}, {"command", true}, {"description", false}, {"program", true}, {"in_folder", true}}};
    return read_record("a skill script", kKeys, [&](std::size_t i) -> Status<> {
      switch (i) {
        case 0: return read_text(out.name, "name");
        case 1: return read_text(out.command, "command");
        case 2: return read_text(out.description, "description");
        case 3: return read_text(out.program, "program");
        default: return read_flag(out.in_folder, "in_folder");
      }
    });
  }

  Status<> read_approved_skill(ApprovedSkill& out) {
    static constexpr std::array<Key, 3> kKeys{{{"name", true}, {"files", true}, {"scripts", true}}};
    return read_record("a skill approval", kKeys, [&](std::size_t i) -> Status<> {
      switch (i) {
        case 0: return read_text(out.name, "name");
        case 1: return read_files(out.files);
        default:
          return read_list(out.scripts, "scripts",
                           [this](ApprovedScript& script) { return read_script(script); });
      }
    });
  }

  Status<> read_placed_skill(PlacedSkill& out) {
    static constexpr std::array<Key, 2> kKeys{{{"name", true}, {"files", true}}};
    return read_record("a placed skill", kKeys, [&](std::size_t i) -> Status<> {
      return i == 0 ? read_text(out.name, "name") : read_files(out.files);
    });
  }

  Status<> read_folder(Folder& out) {
    static constexpr std::array<Key, 5> kKeys{
        {{"id", true}, {"name", true}, {"path", true}, {"mode", true}, {"description", false}}};
    return read_record("a folder", kKeys, [&](std::size_t i) -> Status<> {
      switch (i) {
        case 0: return read_text(out.id, "id");
        case 1: return read_text(out.name, "name");
        case 2: return read_text(out.path, "path");
        case 3: return read_mode(out.mode);
        default: return read_text(out.description, "description");
      }
    });
  }

  Status<> read_state(State& out) {
    static constexpr std::array<Key, 13> kKeys{{{"cloud_url", false},
                                                {"link", false},
                                                {"paused", false},
                                                {"programs", false},
                                                {"approved", false},
                                                {"skills", false},
                                                {"approved_skills", false},
                                                {"placed_skills", false},
                                                {"folders", false},
                                                {"any_program", false},
                                                {"screen_control", false},
                                                {"dev_access", false},
                                                {"android_dev", false}}};
    return read_record("the state", kKeys, [&](std::size_t i) -> Status<> {
      switch (i) {
        case 0: return read_optional_text(out.cloud_url, "cloud_url");
        case 1: return read_optional_link(out.link);
        case 2: return read_flag(out.paused, "paused");
        case 3: return read_offers(out.programs, "programs");
        case 4:
          return read_list(out.approved, "approved",
                           [this](Approved& approved) { return read_approved(approved); });
        case 5: return read_offers(out.skills, "skills");
        case 6:
          return read_list(out.approved_skills, "approved_skills",
                           [this](ApprovedSkill& skill) { return read_approved_skill(skill); });
        case 7:
          return read_list(out.placed_skills, "placed_skills",
                           [this](PlacedSkill& skill) { return read_placed_skill(skill); });
        case 8:
          return read_list(out.folders, "folders", [this](Folder& folder) { return read_folder(folder); });
        case 9: return read_flag(out.any_program, "any_program");
        case 10: return read_flag(out.screen_control, "screen_control");
        case 11: return read_flag(out.dev_access, "dev_access");
        default: return read_flag(out.android_dev, "android_dev");
      }
    });
  }

  Reader in_;
};

}  // namespace

Result<std::string> state_to_json(const State& state) { return StateWriter(nullptr).text_of(state); }

Status<> write_state_json(const State& state, const PieceSink& sink) {
  return StateWriter(&sink).send(state);
}

Result<State> state_from_json(std::string_view bytes) { return StateReader(bytes).read(); }

}  // namespace orvanta::state
