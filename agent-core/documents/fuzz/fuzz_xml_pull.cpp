// The XML pull reader on any bytes, whole and streamed in small pieces: it never crashes, and
// both ways give the same events and the same error.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "documents/xml_pull.hpp"

namespace {

using orvanta::documents::XmlEventKind;
using orvanta::documents::XmlPullReader;

std::string run(XmlPullReader& reader) {
  std::string out;
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    auto event = reader.next();
    if (!event) return out + text + "|error";
    if (event->kind == XmlEventKind::Text) {
      text += event->text;  // a stream may split one text in several events
      continue;
    }
    out += text + "|" + std::to_string(static_cast<int>(event->kind)) + std::string(event->name) +
           std::string(event->attributes);
    text.clear();
    if (event->kind == XmlEventKind::End) return out;
    if (event->kind == XmlEventKind::StartElement || event->kind == XmlEventKind::EmptyElement) {
      (void)orvanta::documents::xml_attribute(event->attributes, "r");
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string document(reinterpret_cast<const char*>(data), size);
  XmlPullReader whole(document);
  const std::string expected = run(whole);
  std::size_t at = 0;
  const std::size_t piece = 1 + (size > 0 ? data[0] % 13 : 0);
  XmlPullReader streamed([&](char* buffer, std::size_t room) -> orvanta::Result<std::size_t> {
    const std::size_t n = std::min({piece, room, document.size() - at});
    std::memcpy(buffer, document.data() + at, n);
    at += n;
    return n;
  });
  const std::string seen = run(streamed);
  const bool seen_error = seen.find("|error") != std::string::npos;
  const bool expected_error = expected.find("|error") != std::string::npos;
  if (seen_error != expected_error || (!seen_error && seen != expected)) std::abort();
  return 0;
}
