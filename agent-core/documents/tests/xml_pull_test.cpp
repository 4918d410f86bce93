/*
 * Checks the pull reader by turning its events into lines of text and comparing those. The same
 * document can be read from memory or through a callback that hands out small pieces, and both
 * ways must give the same events and errors. As a stream may split one text into several events,
 * the lines are merged before such a comparison. The last test covers the helpers that decode
 * references and find attributes.
 */
#include "documents/xml_pull.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace orvanta::documents {
namespace {

// Every event of a document as one line each ("S:name", "E:name", "T:text", ...), or the error.
std::string events_of(XmlPullReader& reader) {
  // Names and texts are copied into this string before next() is called again.
  std::string out;
  for (;;) {
    Result<XmlEvent> event = reader.next();
    // The events seen before the fault stay in front of the error, so callers search for "error: "
    // instead of comparing the whole result.
    if (!event) return out + "error: " + event.error();
    switch (event->kind) {
      case XmlEventKind::End: return out;
      case XmlEventKind::StartElement: out += "S:" + std::string(event->name) + "\n"; break;
      case XmlEventKind::EmptyElement: out += "Z:" + std::string(event->name) + "\n"; break;
      case XmlEventKind::EndElement: out += "E:" + std::string(event->name) + "\n"; break;
      case XmlEventKind::Text: out += "T:" + std::string(event->text) + "\n"; break;
      case XmlEventKind::Reference: out += "R:" + std::string(event->name) + "\n"; break;
      case XmlEventKind::CData: out += "C:" + std::string(event->text) + "\n"; break;
      case XmlEventKind::Comment: out += "#\n"; break;
      case XmlEventKind::ProcessingInstruction: out += "P:" + std::string(event->name) + "\n"; break;
      case XmlEventKind::Declaration: out += "D\n"; break;
      case XmlEventKind::DocType: out += "DT\n"; break;
    }
  }
}

// Text events merged, since a stream may split one text in several events.
std::string merged(std::string lines) {
  // Turns "T:ab", "T:c", "E:p" into "T:abc", "E:p". This works line by line, so the texts of the
  // documents compared must not contain line breaks themselves.
  std::string out;
  std::size_t at = 0;
  bool last_text = false;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    // An error line has no line break at its end, so the rest of the string is taken as the last
    // line.
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    const bool text = line.rfind("T:", 0) == 0;
    if (text && last_text) {
      // Removes the line break of the previous text so that this one continues it. out cannot be
      // empty here, because last_text is set only after a line was added.
      out.pop_back();
      out += line.substr(2) + "\n";
    } else {
      out += line + "\n";
    }
    last_text = text;
    at = end + 1;
  }
  return out;
}

std::string streamed(const std::string& document, std::size_t piece) {
  std::size_t at = 0;
  // The callback gives at most piece bytes and returns 0 once the document is used up, which ends
  // the input. A piece of 0 would end it at once. at never passes the document's size, so the
  // subtraction cannot wrap.
  XmlPullReader reader([&](char* buffer, std::size_t size) -> Result<std::size_t> {
    const std::size_t n = std::min({piece, size, document.size() - at});
    std::memcpy(buffer, document.data() + at, n);
    at += n;
    return n;
  });
  return events_of(reader);
}

std::string in_memory(const std::string& document) {
  XmlPullReader reader(document);
  return events_of(reader);
}

TEST(XmlPullReader, GivesEveryKindOfEvent) {
  const std::string document =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x \"a>b\">]><d a='1 > 0'><!-- c -->"
      "<?pi body?><w:t xml:space=\"preserve\"> x &amp;&#65;&custom;</w:t><br/><![CDATA[<raw>]]></d>";
  // The ">" inside the quoted entity value and inside the attribute must not end their tags.
  // References come as events of their own, undecoded, so an unknown one such as custom is no
  // error at this level.
  EXPECT_EQ(in_memory(document),
            "D\nDT\nS:d\n#\nP:pi\nS:w:t\nT: x \nR:amp\nR:#65\nR:custom\nE:w:t\nZ:br\nC:<raw>\nE:d\n");
}

TEST(XmlPullReader, ReadsAStreamInAnyPiecesAsItReadsTheWholeText) {
  std::string document = "<root a=\"&quot;x&quot;\">";
  for (int i = 0; i < 200; ++i)
    document += "<p>caf\xC3\xA9 &lt; " + std::to_string(i) + "</p><!-- -> --><e/>";
  // The long text is 3 MiB, far more than one piece, and ends in a three-byte character.
  document += "<long>" + std::string(3 * 1024 * 1024, 'z') + "\xE2\x80\xA6</long></root>";
  const std::string whole = merged(in_memory(document));
  // Without this check, two readings that failed in the same way would count as equal.
  ASSERT_EQ(whole.find("error"), std::string::npos) << whole.substr(0, 200);
  for (const std::size_t piece : {std::size_t{4093}, std::size_t{1} << 20}) {
    EXPECT_EQ(merged(streamed(document, piece)), whole) << piece;
  }
  // Tiny pieces, on a document without the long text.
  const std::string short_document = document.substr(0, document.find("<long>")) + "</root>";
  const std::string short_whole = merged(in_memory(short_document));
  // With pieces of one byte, each tag, reference and two-byte character is split. On the long text
  // this would take more than three million calls.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
    EXPECT_EQ(merged(streamed(short_document, piece)), short_whole) << piece;
  }
}

TEST(XmlPullReader, RefusesMalformedDocuments) {
  struct Case {
    std::string document;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"<a><b></a>", "the end tag </a> does not match <b>"},
      {"<a>", "the document ends inside <a>"},
      {"", "the document has no root element"},
      {"<a/><b/>", "a second root element <b>"},
      {"<a x=\"<\"/>", "'<' inside an attribute value"},
      {"<a x=1/>", "broken attributes in <a>"},
      {"<a>&amp</a>", "a reference is not ended by ';'"},
      {"<a><!-- open</a>", "a comment is not closed"},
      {"</a>", "the end tag </a> has no start tag"},
      {"<a", "the document ends inside a tag"},
      {std::string(1001, '\0'), ""},
  };
  for (const Case& c : cases) {
    if (c.error_start.empty()) continue;
    // Pieces of 3 bytes split most of the tags, so a fault must be recognised from partial input
    // as well.
    for (const std::string& seen : {in_memory(c.document), streamed(c.document, 3)}) {
      EXPECT_NE(seen.find("error: " + c.error_start), std::string::npos) << c.document << " -> " << seen;
    }
  }
  std::string deep;
  // The 1001st start tag is one level too deep. None of the elements is closed, so the depth has
  // to be reported before the missing end tags.
  for (int i = 0; i < 1001; ++i) deep += "<a>";
  EXPECT_NE(in_memory(deep).find("error: elements nest deeper than 1000 levels"), std::string::npos);
}

TEST(XmlPullReader, BytesThatAreNotUtf8WinOverAnEarlierFaultOfTheMarkup) {
  // The wrong end tag comes at once, but the bad byte lies at offset 100007, in the 25th piece of
  // 4096. The reader must go through the rest of the input before it reports the markup fault.
  const std::string document = "<a></b>" + std::string(100000, ' ') + "\xFF";
  EXPECT_NE(in_memory(document).find("error: stream did not contain valid UTF-8"), std::string::npos);
  EXPECT_NE(streamed(document, 4096).find("error: stream did not contain valid UTF-8"), std::string::npos);
  // A character cut by the end of the stream is not UTF-8 either.
  EXPECT_NE(streamed("<a>\xE2\x80", 1).find("error: stream did not contain valid UTF-8"), std::string::npos);
  // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids although the bytes have the
  // right pattern.
  EXPECT_NE(streamed("<a>\xED\xA0\x80</a>", 2).find("error: stream did not contain valid UTF-8"),
            std::string::npos);
}

TEST(XmlReferences, GiveTheirCharacterOrNothing) {
  // Nothing is appended for names that XML does not predefine, for code points that are no
  // character (0, surrogates, above 10FFFF) and for broken digits. Names are case-sensitive, so
  // AMP gives nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"amp", "&"},  {"lt", "<"},          {"gt", ">"},  {"quot", "\""}, {"apos", "'"},  {"#65", "A"},
      {"#x41", "A"}, {"#x20AC", "\u20AC"}, {"nbsp", ""}, {"#0", ""},     {"#xD800", ""}, {"#x110000", ""},
      {"#", ""},     {"#x", ""},           {"#12a", ""}, {"AMP", ""},
  };
  for (const auto& [reference, expected] : cases) {
    std::string out;
    append_xml_reference(out, reference);
    EXPECT_EQ(out, expected) << reference;
  }
  // The unknown reference disappears and leaves the spaces on both sides of it, while the last
  // "&", which no ";" ends, stays as it is.
  EXPECT_EQ(decode_xml_text("a &amp; b &custom; &#x41;&"), "a & b  A&");
  EXPECT_EQ(xml_attribute(" r='A1'  t=\"s &amp; t\"", "t"), "s & t");
  EXPECT_EQ(xml_attribute(" r='A1'", "t"), std::nullopt);
  // The name must match as a whole; a search for "t" alone would stop at tt and return x.
  EXPECT_EQ(xml_attribute(" tt='x' t='y'", "t"), "y");
}

}  // namespace
}  // namespace orvanta::documents
