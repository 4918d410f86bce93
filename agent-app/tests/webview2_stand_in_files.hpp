// The stand-in web view runtime's two files, named by the environment: the script it plays
// (ORVANTA_WEBVIEW_STAND_IN_SCRIPT) and the log it appends to (ORVANTA_WEBVIEW_STAND_IN_LOG).
#pragma once

#include <string>

#include "platform/unique_handle_windows.hpp"

namespace orvanta::shell::stand_in {

// The script's text; empty when there is no variable or no such file.
std::string script_text();

// Appends lines to the log, each written through at once, so that a test reading the file while
// the program runs sees every line that was logged. Without the variable it writes nothing.
class Log {
 public:
  Log();
  void line(const std::string& text) const;

 private:
  platform::UniqueHandle file_;
};

}  // namespace orvanta::shell::stand_in
