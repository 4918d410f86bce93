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
// One line an event, <n> the view's number, text fields with \\, \n and \r escaped:
//   environment <user data folder>        controller <n>          closed <n>
//   background <n> <A> <R> <G> <B>        bounds <n> <left> <top> <right> <bottom>
//   visible <n> <0|1>                     setting <n> <name> <0|1>
//   script <n> <text>                     execute <n> <script>    filter <n> <uri> <context>
//   navigate <n> <uri>                    navigation <n> <uri> <allowed|cancelled>
//   resource <n> <uri> <status> <bytes> <headers>, or resource <n> <uri> <none|unfiltered>
//   loaded <n> <uri>                      reply <n> <json>        reply-string <n> <text>
//   new-window <n> <uri> <handled|unhandled>
//   timeout <script line>                 unknown <script line>   end
class Log {
 public:
  Log();
  void line(const std::string& text) const;

 private:
  platform::UniqueHandle file_;
};

}  // namespace orvanta::shell::stand_in
