// Prints the page script of the web view's message channel for a key and the page's origin
// (scheme and host), so that the page tests can run it in a real browser.
//
//   bridge_script_print KEY SCHEME HOST
#include <cstdio>
#include <string>

#include "bridge_message.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bridge_script_print KEY SCHEME HOST\n", stderr);
    return 2;
  }
  const std::string script = orvanta::shell::web_message_bridge_script(argv[1], argv[2], argv[3]);
  const bool written = std::fwrite(script.data(), 1, script.size(), stdout) == script.size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
