// Word text: the runs of text of word/document.xml in reading order.
#include <utility>

#include "documents/document_text.hpp"
#include "documents/text_builder.hpp"
#include "documents/xml_pull.hpp"
#include "documents/zip_archive.hpp"

namespace orvanta::documents {
namespace {

constexpr std::string_view kDocumentEntry = "word/document.xml";
// How many events pass between two looks at the stop request.
constexpr unsigned kStopCheckEvery = 4096;

Failure<std::string> word_failure(std::string_view why) {
  return fail(std::string(kWordFailure) + std::string(why));
}

}  // namespace

Result<std::string> read_word(const platform::File& file, std::size_t text_limit,
                              const std::stop_token& stop) {
  Result<ZipArchive> archive = ZipArchive::open(file);
  if (!archive) return word_failure(archive.error());
  Result<ZipEntryReader> entry = archive->open_entry(kDocumentEntry);
  if (!entry) return word_failure(entry.error());
  XmlPullReader reader([&entry](char* buffer, std::size_t size) { return entry->read(buffer, size); });

  TextBuilder text(text_limit);
  bool in_text = false;
  // Word writes each text box twice: as its drawing under mc:Choice and again under mc:Fallback
  // for older readers. Only the first is read; `fallback_depth` counts the elements open inside
  // a fallback.
  std::size_t fallback_depth = 0;
  for (unsigned count = 1;; ++count) {
    if (count % kStopCheckEvery == 0 && stop.stop_requested()) return fail(std::string(kStoppedText));
    Result<XmlEvent> event = reader.next();
    if (!event) return word_failure(event.error());
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::End) break;
    if (fallback_depth > 0) {
      if (e.kind == XmlEventKind::StartElement) ++fallback_depth;
      if (e.kind == XmlEventKind::EndElement) --fallback_depth;
      continue;
    }
    switch (e.kind) {
      case XmlEventKind::StartElement:
        if (e.name == "w:t") in_text = true;
        if (e.name == "mc:Fallback") fallback_depth = 1;
        break;
      case XmlEventKind::EndElement:
        if (e.name == "w:t") in_text = false;
        if (e.name == "w:p") text.append("\n", 1);
        break;
      case XmlEventKind::EmptyElement:
        if (e.name == "w:br") text.append("\n", 1);
        if (e.name == "w:tab") text.append("\t", 1);
        break;
      case XmlEventKind::Text:
        if (in_text) text.append(e.text);
        break;
      case XmlEventKind::Reference:
        if (in_text && !text.full()) {
          std::string character;
          append_xml_reference(character, e.name);
          text.append(character);
        }
        break;
      default: break;
    }
  }
  return text.take();
}

}  // namespace orvanta::documents
