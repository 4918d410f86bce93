// The window's test hook. Only the program's test build (orvanta-agent-testing, test_script_gtk.cpp)
// holds it: when the variable ORVANTA_TEST_SCRIPT names a JavaScript file, the window runs it in
// the page once the page has loaded, and the page's console lines go to the standard output. The
// program people run is built with test_script_off.cpp, which does nothing.
#pragma once

#include <webkit2/webkit2.h>

namespace orvanta::shell {

void prepare_test_script(WebKitWebView* view);

}  // namespace orvanta::shell
