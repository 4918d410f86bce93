// The files built into the program: the window's page files and the tray's picture.
#pragma once

#include <string_view>

namespace orvanta::shell {

struct EmbeddedFile {
  std::string_view name;  // e.g. "index.html"
  std::string_view bytes;
};

// The embedded file of that exact name, or null.
const EmbeddedFile* find_embedded_file(std::string_view name);

// The media type for a file name, by its extension ("application/octet-stream" when unknown).
std::string_view media_type(std::string_view name);

}  // namespace orvanta::shell
