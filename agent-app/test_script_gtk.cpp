#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "test_script.hpp"

namespace orvanta::shell {

namespace {

void run_after_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* script = static_cast<std::string*>(data);
  if (script->empty()) return;
  webkit_web_view_evaluate_javascript(view, script->c_str(), static_cast<gssize>(script->size()), nullptr,
                                      "orvanta-test-script", nullptr, nullptr, nullptr);
  script->clear();  // once: a reload does not run it again
}

}  // namespace

void prepare_test_script(WebKitWebView* view) {
  const char* path = std::getenv("ORVANTA_TEST_SCRIPT");
  if (path == nullptr || *path == '\0') return;
  std::ifstream file(path, std::ios::binary);
  auto* script = new std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  g_signal_connect(view, "load-changed", G_CALLBACK(run_after_load), script);
}

}  // namespace orvanta::shell
