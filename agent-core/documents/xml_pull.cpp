/*
 * Splits XML into a flat run of events, from a text in memory or from a source read in chunks.
 * Each call of next looks at the character under pos_, hands over to the reader for that kind of
 * token and moves pos_ past it. When a token reaches beyond the window, read_more drops the
 * consumed bytes and appends a chunk, so positions inside a token are kept relative to pos_.
 * Events hold views into the window and must be used before the next call. Open element names are
 * kept on a stack to match end tags, and the first error is kept and returned from then on.
 */
#include "documents/xml_pull.hpp"

#include <algorithm>
#include <cstring>

#include "base/text.hpp"

namespace orvanta::documents {
namespace {

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
// Also the least by which the buffer is enlarged before each read; it is cut back to the bytes
// that came.
constexpr std::size_t kReadChunk = 256 * 1024;
// A text longer than this comes in several Text events, so that the window stays small.
constexpr std::size_t kMaxTextEvent = 1024 * 1024;

// XML's four blanks only; std::isspace would also take vertical tab and form feed.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes 0x80 to 0xBF carry the bits 10 on top: of the two bytes 0xC3 0xA9, only the second passes.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A name as a tag may hold it: not empty, no blank, quote, '=' or '<' in it, not starting with a
// digit, '-' or '.'.
bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  const char first = name.front();
  if ((first >= '0' && first <= '9') || first == '-' || first == '.') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return is_xml_space(c) || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '/';
  });
}

// One attribute of a tag's raw attribute text, read from `at` on.
struct RawAttribute {
  std::string_view name;
  std::string_view value;
};

// The next attribute after `at` (moved past it); none at the end; false for broken syntax.
bool next_attribute(std::string_view text, std::size_t& at, std::optional<RawAttribute>& out) {
  out.reset();
  while (at < text.size() && is_xml_space(text[at])) ++at;
  // True with nothing in out marks the end, which callers must tell apart from false for broken
  // syntax.
  if (at == text.size()) return true;
  const std::size_t name_start = at;
  while (at < text.size() && !is_xml_space(text[at]) && text[at] != '=') ++at;
  const std::string_view name = text.substr(name_start, at - name_start);
  while (at < text.size() && is_xml_space(text[at])) ++at;
  if (!is_plain_name(name) || at == text.size() || text[at] != '=') return false;
  ++at;
  while (at < text.size() && is_xml_space(text[at])) ++at;
  if (at == text.size() || (text[at] != '"' && text[at] != '\'')) return false;
  const char quote = text[at++];
  // Only the quote that opened the value closes it, so a value in double quotes may hold an
  // apostrophe.
  const std::size_t close = text.find(quote, at);
  if (close == std::string_view::npos) return false;
  out = RawAttribute{name, text.substr(at, close - at)};
  at = close + 1;
  return true;
}

// Run once on each tag, so that the lookups made later on the same raw text do not meet broken
// syntax.
bool attributes_well_formed(std::string_view text) {
  std::size_t at = 0;
  std::optional<RawAttribute> attribute;
  do {
    if (!next_attribute(text, at, attribute)) return false;
  } while (attribute);
  return true;
}

}  // namespace

// Only a view is kept, so the text must outlive the reader. It is checked as a whole here, whereas
// a source is checked chunk by chunk in read_more.
XmlPullReader::XmlPullReader(std::string_view text) : data_(text) {
  if (!text::is_valid_utf8(text)) error_ = std::string(kNotUtf8);
}

XmlPullReader::XmlPullReader(XmlSource source) : source_(std::move(source)), streaming_(true) {}

Result<XmlEvent> XmlPullReader::next() {
  // Errors last: after one, each call gives the same message and nothing more is read.
  if (error_) return fail(*error_);
  if (finished_) return XmlEvent{};
  Result<XmlEvent> event = read_event();
  // fault has already set error_; this keeps the errors that come by other ways, such as a failed
  // read of the source.
  if (!event && !error_) error_ = event.error();
  if (!event) return fail(*error_);
  return event;
}

// False means that no more bytes will come. True means the window grew, but also that pos_ is now
// 0 and the buffer may have moved, so views and absolute positions taken before the call are void.
Result<bool> XmlPullReader::read_more() {
  if (!streaming_ || source_done_) return false;
  // Drop what was consumed, so that the window holds the token being read and little more.
  buffer_.erase(0, pos_);
  // The total of dropped bytes, from which fault works out a position in the whole document.
  consumed_ += pos_;
  pos_ = 0;
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + kReadChunk);
  Result<std::size_t> got = source_(buffer_.data() + old_size, kReadChunk);
  if (!got) {
    // Cuts off the unfilled tail, so that the window holds only bytes that were read.
    buffer_.resize(old_size);
    data_ = buffer_;
    return fail(std::move(got).error());
  }
  buffer_.resize(old_size + *got);
  data_ = buffer_;
  if (*got == 0) {
    source_done_ = true;
    // The source ended in the middle of a character that spans several bytes.
    if (!utf8_.complete()) utf8_bad_ = true;
  } else if (!utf8_.add(std::string_view(buffer_).substr(old_size))) {
    utf8_bad_ = true;
  }
  if (utf8_bad_) return fail(std::string(kNotUtf8));
  return *got != 0;
}

// Makes at least count bytes available from pos_ on; false when the document ends before that.
Result<bool> XmlPullReader::have(std::size_t count) {
  while (data_.size() - pos_ < count) {
    ASSIGN_OR_RETURN(const bool more, read_more());
    if (!more) return false;
  }
  return true;
}

// The result is an offset from pos_, which stays right when read_more shifts the window; none when
// the document ends first.
Result<std::optional<std::size_t>> XmlPullReader::find(std::string_view needle, std::size_t from) {
  for (;;) {
    const std::size_t found = data_.find(needle, pos_ + from);
    if (found != std::string_view::npos) return std::optional<std::size_t>(found - pos_);
    const std::size_t window = data_.size() - pos_;
    // Without this limit, an unclosed comment or section would pull the whole rest of the document
    // into memory.
    if (window > kMaxXmlToken) return fault("a tag, comment or section is longer than 16 MB");
    from = window >= needle.size() ? window - needle.size() + 1 : 0;
    ASSIGN_OR_RETURN(const bool more, read_more());
    if (!more) return std::optional<std::size_t>();
  }
}

Failure<std::string> XmlPullReader::fault(std::string_view what) {
  // Taken before the loop below moves pos_ and consumed_ on.
  const std::uint64_t at = consumed_ + pos_;
  // A fault of the markup gives way to bytes that are not UTF-8 anywhere in the document.
  while (streaming_ && !utf8_bad_ && !source_done_) {
    // Marks the window as consumed, so that reading to the end for the check does not pile up the
    // document in memory.
    pos_ = data_.size();
    if (!read_more()) break;
  }
  if (utf8_bad_) {
    error_ = std::string(kNotUtf8);
  } else {
    error_ = std::string(what) + " (at byte " + std::to_string(at) + ")";
  }
  return fail(*error_);
}

// All open names lie end to end in one string, with their start offsets beside it: workbook and
// sheets give "workbooksheets" and the offsets 0 and 8. They are copied because the window drops
// the start tag long before the end tag comes.
void XmlPullReader::push_name(std::string_view name) {
  open_names_.push_back(static_cast<std::uint32_t>(names_.size()));
  names_ += name;
}

std::string_view XmlPullReader::top_name() const {
  return std::string_view(names_).substr(open_names_.back());
}

void XmlPullReader::pop_name() {
  // The offset must be read before it is popped, since it says where to cut.
  names_.resize(open_names_.back());
  open_names_.pop_back();
}

Result<XmlEvent> XmlPullReader::read_event() {
  if (!bom_checked_) {
    bom_checked_ = true;
    // A document shorter than three bytes is no error here; it simply has no byte order mark.
    ASSIGN_OR_RETURN(const bool three, have(3));
    if (three && data_.substr(pos_, 3) == "\xEF\xBB\xBF") pos_ += 3;
  }
  ASSIGN_OR_RETURN(const bool any, have(1));
  if (!any) {
    // The document may end only between tokens, with every element closed and a root seen.
    if (!open_names_.empty()) return fault("the document ends inside <" + std::string(top_name()) + ">");
    if (!root_seen_) return fault("the document has no root element");
    finished_ = true;
    return XmlEvent{};
  }
  const char c = data_[pos_];
  if (c == '<') return read_markup();
  if (c == '&') return read_reference();
  return read_text();
}

Result<XmlEvent> XmlPullReader::read_text() {
  // Counts the bytes already searched, so that a text spanning several chunks is not searched
  // again from its start.
  std::size_t scanned = 0;
  std::size_t length = 0;
  for (;;) {
    const char* start = data_.data() + pos_ + scanned;
    const std::size_t left = data_.size() - pos_ - scanned;
    const void* lt = std::memchr(start, '<', left);
    const std::size_t limit =
        lt != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lt) - start) : left;
    // Searched only up to the '<', since the text ends at whichever of the two comes first.
    const void* amp = std::memchr(start, '&', limit);
    if (amp != nullptr) {
      length = scanned + static_cast<std::size_t>(static_cast<const char*>(amp) - start);
      break;
    }
    if (lt != nullptr) {
      length = scanned + limit;
      break;
    }
    scanned += left;
    if (scanned >= kMaxTextEvent) {
      length = scanned;
      // Never split a character between two events.
      while (length > 1 && is_continuation(data_[pos_ + length])) --length;
      break;
    }
    ASSIGN_OR_RETURN(const bool more, read_more());
    if (!more) {
      // The document ended, so the rest of the window is the text; read_event reports an unclosed
      // element on the next call.
      length = scanned;
      break;
    }
  }
  XmlEvent event;
  event.kind = XmlEventKind::Text;
  event.text = data_.substr(pos_, length);
  pos_ += length;
  return event;
}

// Gives the bare name and leaves decoding to append_xml_reference. For "&amp;" the ';' is found at
// 4, the name is the 3 characters from 1, and pos_ moves on by 5.
Result<XmlEvent> XmlPullReader::read_reference() {
  for (std::size_t i = 1;; ++i) {
    ASSIGN_OR_RETURN(const bool ok, have(i + 1));
    if (!ok) return fault("a reference is not ended by ';'");
    const char c = data_[pos_ + i];
    if (c == ';') {
      if (i == 1) return fault("an empty reference '&;'");
      XmlEvent event;
      event.kind = XmlEventKind::Reference;
      event.name = data_.substr(pos_ + 1, i - 1);
      pos_ += i + 1;
      return event;
    }
    // The bound of 256 stops a stray '&' from running through the document in search of a ';'.
    if (i > 256 || is_xml_space(c) || c == '<' || c == '&') return fault("a reference is not ended by ';'");
  }
}

Result<XmlEvent> XmlPullReader::read_markup() {
  ASSIGN_OR_RETURN(const bool two, have(2));
  if (!two) return fault("the document ends inside a tag");
  const char second = data_[pos_ + 1];
  if (second == '/') return read_end_tag();
  XmlEvent event;
  if (second == '?') {
    ASSIGN_OR_RETURN(const std::optional<std::size_t> close, find("?>", 2));
    if (!close) return fault("a processing instruction is not closed");
    // In a declaration that reads <?xml version="1.0"?> the close is at 19, so the body is the 17
    // characters after "<?" and its name is "xml".
    const std::string_view body = data_.substr(pos_ + 2, *close - 2);
    const std::size_t name_end = std::min(
        body.size(),
        static_cast<std::size_t>(std::find_if(body.begin(), body.end(), is_xml_space) - body.begin()));
    event.name = body.substr(0, name_end);
    event.text = body;
    event.kind = event.name == "xml" ? XmlEventKind::Declaration : XmlEventKind::ProcessingInstruction;
    pos_ += *close + 2;
    return event;
  }
  if (second != '!') return read_tag();
  ASSIGN_OR_RETURN(const bool four, have(4));
  if (four && data_.substr(pos_, 4) == "<!--") {
    ASSIGN_OR_RETURN(const std::optional<std::size_t> close, find("-->", 4));
    if (!close) return fault("a comment is not closed");
    event.kind = XmlEventKind::Comment;
    event.text = data_.substr(pos_ + 4, *close - 4);
    pos_ += *close + 3;
    return event;
  }
  // The two openings tested below are both nine characters long; when fewer are left, neither can
  // match and the markup is reported as unknown.
  ASSIGN_OR_RETURN(const bool nine, have(9));
  if (nine && data_.substr(pos_, 9) == "<![CDATA[") {
    ASSIGN_OR_RETURN(const std::optional<std::size_t> close, find("]]>", 9));
    if (!close) return fault("a CDATA section is not closed");
    event.kind = XmlEventKind::CData;
    // Handed on as it stands: references are not decoded in a CDATA section, so "&lt;" stays four
    // characters.
    event.text = data_.substr(pos_ + 9, *close - 9);
    pos_ += *close + 3;
    return event;
  }
  if (nine && data_.substr(pos_, 9) == "<!DOCTYPE") {
    // The document type may hold an internal subset in brackets, with quoted texts.
    int brackets = 0;
    char quote = 0;
    for (std::size_t i = 9;; ++i) {
      ASSIGN_OR_RETURN(const bool ok, have(i + 1));
      if (!ok || i > kMaxXmlToken) return fault("a document type is not closed");
      const char c = data_[pos_ + i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        event.kind = XmlEventKind::DocType;
        // The subset is passed on as text and not interpreted, so the entities it declares stay
        // unknown to append_xml_reference.
        event.text = data_.substr(pos_ + 2, i - 2);
        pos_ += i + 1;
        return event;
      }
    }
  }
  return fault("unknown markup after '<!'");
}

// Finds the closing '>' first, minding quotes, because an attribute value may hold a '>' itself.
// Only then is the tag split into name and raw attributes.
Result<XmlEvent> XmlPullReader::read_tag() {
  std::size_t i = 1;
  char quote = 0;
  for (;;) {
    if (pos_ + i >= data_.size()) {
      if (i > kMaxXmlToken) return fault("a tag is longer than 16 MB");
      ASSIGN_OR_RETURN(const bool more, read_more());
      if (!more) return fault("the document ends inside a tag");
      // The window has grown, so the same offset is tried again.
      continue;
    }
    const char c = data_[pos_ + i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '<') {
        return fault("'<' inside an attribute value");
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    } else if (c == '<') {
      return fault("'<' inside a tag");
    }
    ++i;
  }
  std::string_view body = data_.substr(pos_ + 1, i - 1);
  const bool empty = !body.empty() && body.back() == '/';
  // In <c r="A1"/> the '>' is at 10; the body loses its '/', the name is "c" and the attributes
  // keep their leading blank.
  if (empty) body.remove_suffix(1);
  std::size_t name_end = 0;
  while (name_end < body.size() && !is_xml_space(body[name_end])) ++name_end;
  XmlEvent event;
  event.name = body.substr(0, name_end);
  event.attributes = body.substr(name_end);
  if (!is_plain_name(event.name)) return fault("a tag without a proper name");
  if (!attributes_well_formed(event.attributes)) {
    return fault("broken attributes in <" + std::string(event.name) + ">");
  }
  if (open_names_.empty() && root_seen_) {
    return fault("a second root element <" + std::string(event.name) + ">");
  }
  root_seen_ = true;
  // An empty element is not put on the stack and gets no end event, so users of the reader must
  // handle this kind beside StartElement.
  if (empty) {
    event.kind = XmlEventKind::EmptyElement;
  } else {
    if (open_names_.size() >= kMaxXmlDepth) {
      return fault("elements nest deeper than " + std::to_string(kMaxXmlDepth) + " levels");
    }
    event.kind = XmlEventKind::StartElement;
    push_name(event.name);
  }
  pos_ += i + 1;
  return event;
}

Result<XmlEvent> XmlPullReader::read_end_tag() {
  ASSIGN_OR_RETURN(const std::optional<std::size_t> close, find(">", 2));
  if (!close) return fault("the document ends inside an end tag");
  // XML allows blanks between the name and '>' in an end tag, but none before the name.
  std::string_view name = data_.substr(pos_ + 2, *close - 2);
  while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
  if (!is_plain_name(name)) return fault("an end tag without a proper name");
  if (open_names_.empty()) return fault("the end tag </" + std::string(name) + "> has no start tag");
  if (name != top_name()) {
    return fault("the end tag </" + std::string(name) + "> does not match <" + std::string(top_name()) + ">");
  }
  // The event's name is a view into the window, not into names_, so it stays valid after this.
  pop_name();
  XmlEvent event;
  event.kind = XmlEventKind::EndElement;
  event.name = name;
  pos_ += *close + 1;
  return event;
}

// Compares the name as written, prefix included, and decodes the value only on a match. None for a
// missing attribute; a repeated one gives its first value.
std::optional<std::string> xml_attribute(std::string_view attributes, std::string_view name) {
  std::size_t at = 0;
  std::optional<RawAttribute> attribute;
  for (;;) {
    if (!next_attribute(attributes, at, attribute) || !attribute) return std::nullopt;
    if (attribute->name == name) return decode_xml_text(attribute->value);
  }
}

std::vector<XmlAttribute> xml_attributes(std::string_view attributes) {
  std::vector<XmlAttribute> all;
  std::size_t at = 0;
  std::optional<RawAttribute> attribute;
  while (next_attribute(attributes, at, attribute) && attribute) {
    all.push_back(XmlAttribute{attribute->name, decode_xml_text(attribute->value)});
  }
  return all;
}

// Appends the character a reference stands for, given without '&' and ';'. On false nothing is
// appended, so a caller that ignores the result drops the reference.
bool append_xml_reference(std::string& out, std::string_view reference) {
  if (!reference.empty() && reference.front() == '#') {
    std::string_view digits = reference.substr(1);
    unsigned base = 10;
    if (!digits.empty() && digits.front() == 'x') {
      base = 16;
      digits.remove_prefix(1);
    }
    // Eight digits at most keep the value within 32 bits, as 0xFFFFFFFF just fits, so the sum
    // below cannot overflow.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t value = 0;
    for (const char c : digits) {
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
      // "#x41" runs 0, 4, then 4 * 16 + 1 = 65, the letter A.
      value = value * base + digit;
    }
    // Surrogates and values past 0x10FFFF are not characters and have no valid UTF-8 form; XML
    // also rules out 0.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    text::append_utf8(out, static_cast<char32_t>(value));
    return true;
  }
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}, {"amp", '&'}};
  for (const auto& [named, character] : kNamed) {
    if (reference == named) {
      out += character;
      return true;
    }
  }
  return false;
}

// Goes over the text once, so that decoded output is not decoded again: "&amp;lt;" gives "&lt;",
// not "<".
std::string decode_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) break;
    const std::size_t semicolon = text.find(';', amp + 1);
    // No reference can follow without a ';', so the rest, '&' included, is copied as it stands.
    if (semicolon == std::string_view::npos) break;
    out.append(text.substr(at, amp - at));
    // The result is ignored, so an unknown reference vanishes: "x&foo;y" gives "xy".
    append_xml_reference(out, text.substr(amp + 1, semicolon - amp - 1));
    at = semicolon + 1;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace orvanta::documents
