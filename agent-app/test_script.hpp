// The window's test hook. Only a program built with ORVANTA_TESTING holds it: when the variable
// ORVANTA_TEST_SCRIPT names a JavaScript file, the window runs it in the page once the page has
// loaded, and the page's console lines go to the standard output. Other builds do nothing here.
#pragma once

#include <webkit2/webkit2.h>

namespace orvanta::shell {

void prepare_test_script(WebKitWebView* view);

}  // namespace orvanta::shell
