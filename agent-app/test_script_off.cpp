#include "test_script.hpp"

namespace orvanta::shell {

void prepare_test_script(WebKitWebView*) {}

}  // namespace orvanta::shell
