/*
 * Plain text scanning with no state kept between calls. A page's HTML goes through page_files,
 * which finds the quoted names, drops those is_relative refuses and puts the folder from folder_of
 * before the rest. For a message, bridge_key takes the key out of a script and with_key puts it
 * into the text. A missing or unclosed mark is no error: it gives nullopt, or the files found so
 * far.
 */
#include "webview2_stand_in_text.hpp"

#include "base/json.hpp"

namespace orvanta::shell::stand_in {

std::string log_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // The backslash is escaped too, so a newline (\n) and a backslash followed by an n (\\n)
      // stay apart in the log.
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string json_string(std::string_view text) { return json::compact(json::Json(std::string(text))); }

std::optional<std::string> bridge_key(std::string_view script) {
  constexpr std::string_view kStart = "const key = '";
  const std::size_t start = script.find(kStart);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + kStart.size();
  const std::size_t end = script.find('\'', from);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(script.substr(from, end - from));
}

std::string with_key(std::string_view text, std::string_view key) {
  constexpr std::string_view kMark = "$KEY";
  std::string out;
  std::size_t at = 0;
  for (std::size_t found = text.find(kMark); found != std::string_view::npos; found = text.find(kMark, at)) {
    out.append(text.substr(at, found - at)).append(key);
    // Goes on after the mark in the source text, so a key that itself holds $KEY is not expanded
    // again.
    at = found + kMark.size();
  }
  return out.append(text.substr(at));
}

namespace {

bool is_relative(std::string_view name) {
  return !name.empty() && name.find(':') == std::string_view::npos && name[0] != '/' && name[0] != '#';
}

// The document's folder: its URI up to and with the last '/' of its path.
std::string folder_of(std::string_view uri) {
  const std::size_t scheme = uri.find("://");
  const std::size_t path = scheme == std::string_view::npos ? 0 : uri.find('/', scheme + 3);
  if (path == std::string_view::npos) return std::string(uri) + "/";
  // The query is cut off first, as it may hold slashes: /x/y.html?p=/z gives /x/.
  const std::size_t end = uri.find_first_of("?#", path);
  const std::size_t slash = uri.substr(0, end).rfind('/');
  return std::string(uri.substr(0, slash + 1));
}

}  // namespace

std::vector<std::string> page_files(std::string_view document, std::string_view document_uri) {
  constexpr std::string_view kMarks[] = {"src=\"", "href=\""};
  const std::string folder = folder_of(document_uri);
  std::vector<std::string> files;
  std::size_t at = 0;
  while (true) {
    std::size_t next = std::string_view::npos;
    std::size_t mark_size = 0;
    for (const std::string_view mark : kMarks) {
      const std::size_t found = document.find(mark, at);
      // npos is the largest size_t, so a mark that is not found never wins and next ends up at the
      // nearer one.
      if (found < next) {
        next = found;
        mark_size = mark.size();
      }
    }
    if (next == std::string_view::npos) return files;
    const std::size_t from = next + mark_size;
    const std::size_t end = document.find('"', from);
    if (end == std::string_view::npos) return files;
    const std::string_view name = document.substr(from, end - from);
    if (is_relative(name)) files.push_back(folder + std::string(name));
    at = end + 1;
  }
}

bool is_pointer_page(std::string_view uri) {
  const std::size_t end = uri.find_first_of("?#");
  const std::string_view path = uri.substr(0, end);
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == "pointer.html";
}

}  // namespace orvanta::shell::stand_in
