// Turning the phone's UI-hierarchy dump (the XML that uiautomator writes) into short lines that
// tell the AI what is on the screen and where to tap it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::android {

// The most lines of a summary, and the most characters of a text or description in one line.
inline constexpr std::size_t kMaxDumpLines = 300;
inline constexpr std::size_t kMaxDumpTextChars = 120;

// One line per node that has a text, a description or is clickable, in document order, at most
// kMaxDumpLines: "tap (x, y)" at the middle of its bounds (or "no bounds"), then text="…",
// desc="…", id=… (after the id's last '/') and clickable, each when present. Malformed XML
// gives fewer or emptier lines, never a failure.
std::vector<std::string> summarize_ui_dump(std::string_view xml);

// The raw value of the first ` name="…"` in a node's text, up to the next double quote; empty
// without one or without a closing quote.
std::string_view xml_attribute(std::string_view node, std::string_view name);

// &quot; &apos; &lt; &gt; and, last, &amp; replaced, each over the whole text in turn (so
// "&amp;lt;" becomes "&lt;"); nothing else is decoded.
std::string decode_xml_entities(std::string_view text);

}  // namespace orvanta::android
