// Serving the window's page from the files built into the program, under orvanta://app/.
#pragma once

#include <webkit2/webkit2.h>

namespace orvanta::shell {

// The policy every page file is served with, the same that index.html declares.
inline constexpr const char* kPageContentPolicy = "default-src 'self'";

// Registers the orvanta scheme with `context`: a request for orvanta://app/NAME gets the
// embedded file NAME with its media type and the content policy; anything else fails as not
// found. The scheme counts as secure, so the page has local storage and the clipboard.
void register_page_scheme(WebKitWebContext* context);

}  // namespace orvanta::shell
