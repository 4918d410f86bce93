// A small XML pull reader for the parts of office documents: it hands out one event at a time
// (tags, text, references, comments and the like) and checks what well-formed XML needs for
// reading text out of it: end tags match their start tags, tags and references are complete, the
// bytes are UTF-8. It never expands an entity of a document type and never fetches anything, so
// a document can make it neither grow nor reach out. Text is passed on as written, and each
// reference ("&amp;", "&#65;", "&custom;") is an event of its own for the caller to judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/text.hpp"

namespace orvanta::documents {

enum class XmlEventKind {
  StartElement,  // <name attributes>
  EmptyElement,  // <name attributes/>
  EndElement,    // </name>
  Text,          // characters between markup; never holds '<' or '&'
  Reference,     // &name; or &#digits; or &#xhex;
  CData,         // <![CDATA[text]]>
  Comment,
  ProcessingInstruction,
  Declaration,  // <?xml ...?>
  DocType,
  End,  // the document is over (and was complete)
};

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::End;
  // Elements: the name as written, prefix included. Reference: the text between '&' and ';'.
  std::string_view name;
  // Start and empty elements: the raw text of the attributes after the name.
  std::string_view attributes;
  // Text and CData: the characters as written. A long text may come as several Text events.
  std::string_view text;
};

// Reads more of the document into `buffer`, at most `size` bytes: the count read, 0 at the end,
// or the error text of whatever the bytes come from.
using XmlSource = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

inline constexpr std::size_t kMaxXmlDepth = 1000;              // elements open at once
inline constexpr std::size_t kMaxXmlToken = 16 * 1024 * 1024;  // bytes of one tag, comment or the like

class XmlPullReader {
 public:
  // The whole document in memory; the text must outlive the reader.
  explicit XmlPullReader(std::string_view text);
  // The document read piece by piece from `source`.
  explicit XmlPullReader(XmlSource source);

  // The next event. Its views stay valid until the next call. After an error every later call
  // gives the same error. Bytes that are not UTF-8 anywhere in the document give "stream did not
  // contain valid UTF-8", even when a fault of the markup comes earlier.
  Result<XmlEvent> next();

  // Elements open now (a start element counts from its event on, until its end element).
  std::size_t depth() const { return open_names_.size(); }

 private:
  Result<XmlEvent> read_event();
  Result<XmlEvent> read_markup();
  Result<XmlEvent> read_tag();
  Result<XmlEvent> read_end_tag();
  Result<XmlEvent> read_reference();
  Result<XmlEvent> read_text();
  // Makes sure `count` bytes from `pos_` on are in the window, reading more as needed; false
  // when the document ends first.
  Result<bool> have(std::size_t count);
  // The offset from `pos_` of `needle` at or after `from` (relative to `pos_`); none when the
  // document ends first.
  Result<std::optional<std::size_t>> find(std::string_view needle, std::size_t from);
  Result<bool> read_more();
  Failure<std::string> fault(std::string_view what);
  void push_name(std::string_view name);
  std::string_view top_name() const;
  void pop_name();

  XmlSource source_;
  bool streaming_ = false;
  bool source_done_ = false;
  std::string buffer_;          // streaming: the bytes read and not yet consumed (from buffer_start_)
  std::string_view data_;       // the window: the whole text, or buffer_
  std::size_t pos_ = 0;         // within data_
  std::uint64_t consumed_ = 0;  // bytes before data_ (streaming)
  bool bom_checked_ = false;
  bool root_seen_ = false;
  bool finished_ = false;
  std::optional<std::string> error_;
  // UTF-8 check of streamed input, carried across reads.
  text::Utf8Checker utf8_;
  bool utf8_bad_ = false;
  // The names of the open elements, one after another, and where each starts.
  std::string names_;
  std::vector<std::uint32_t> open_names_;
};

// The value of the attribute `name` in the raw attribute text of a tag, with its references
// replaced (append_xml_reference); none when the tag has no such attribute.
std::optional<std::string> xml_attribute(std::string_view attributes, std::string_view name);

struct XmlAttribute {
  std::string_view name;  // as written, prefix included
  std::string value;      // with its references replaced
};

// Every attribute of a tag's raw attribute text, in order (up to a fault of its syntax).
std::vector<XmlAttribute> xml_attributes(std::string_view attributes);

// Appends what a reference (the text between '&' and ';') stands for: a character reference its
// character, "quot", "apos", "lt", "gt" and "amp" their characters. Any other name, and a
// character reference that gives no character, append nothing; the result says which it was.
bool append_xml_reference(std::string& out, std::string_view reference);

// Text that may hold references, with each one replaced as append_xml_reference does.
std::string decode_xml_text(std::string_view text);

}  // namespace orvanta::documents
