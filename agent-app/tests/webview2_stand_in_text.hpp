// The stand-in web view runtime's text rules: how it writes its log's fields, what a page's
// message looks like as JSON and which files a page names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::shell::stand_in {

// A field of a log line: backslash, newline and carriage return as \\, \n and \r.
std::string log_field(std::string_view text);

// The text as one JSON string literal, quotes included.
std::string json_string(std::string_view text);

// The bridge key a page script holds: the characters between `const key = '` and the next `'`.
std::optional<std::string> bridge_key(std::string_view script);

// Every `$KEY` of the text replaced with `key`.
std::string with_key(std::string_view text, std::string_view key);

// The relative files a document names in `src="X"` and `href="X"`, in the order they appear,
// resolved against the document's own URI (its folder). A name with a ':' or one that starts
// with '/' or '#' is not relative.
std::vector<std::string> page_files(std::string_view document, std::string_view document_uri);

// Whether the URI is the pointer ring's page, pointer.html.
bool is_pointer_page(std::string_view uri);

}  // namespace orvanta::shell::stand_in
