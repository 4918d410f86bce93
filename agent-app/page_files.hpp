// Which of the program's embedded files a request for one of the app's pages gets, on every
// system, and the policy they are served with.
#pragma once

#include <string_view>

#include "embedded_files.hpp"

namespace orvanta::shell {

// The policy every page file is served with, the same that index.html declares.
inline constexpr const char* kPageContentPolicy = "default-src 'self'";

// The embedded file that `uri` names: the path after the app's origin and its '/', without a
// query or fragment, "index.html" for an empty path. Null for an address of any other origin,
// for a name with no such file, and for the tray's picture, which is not part of the page.
const EmbeddedFile* find_page_file(std::string_view uri);

}  // namespace orvanta::shell
