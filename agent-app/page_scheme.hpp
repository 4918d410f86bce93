// Serving the window's page from the files built into the program, under orvanta://app/.
#pragma once

#include <webkit2/webkit2.h>

#include "page_files.hpp"

namespace orvanta::shell {

// Registers the orvanta scheme with `context`: a request for orvanta://app/NAME gets the
// embedded file NAME with its media type and the content policy; anything else fails as not
// found. The scheme counts as secure, so the page has local storage and the clipboard.
void register_page_scheme(WebKitWebContext* context);

}  // namespace orvanta::shell
