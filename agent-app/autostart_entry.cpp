// The desktop entry's text. The Exec key has two layers of quoting: the argument is enclosed in
// double quotes with '"', '`', '$' and '\' escaped by a backslash, '%' is doubled (field codes),
// and then the whole value is escaped as a desktop entry string (a backslash doubled).
#include "autostart_entry.hpp"

#include "base/text.hpp"

namespace orvanta::shell {

namespace {

std::string exec_value(std::string_view program_path) {
  std::string quoted = "\"";
  for (const char c : program_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value.push_back('\\');
    value.push_back(c);
  }
  return value;
}

}  // namespace

Result<std::string> autostart_entry_text(std::string_view program_path) {
  if (!text::is_valid_utf8(program_path)) return fail("the program's path is not UTF-8 text");
  if (text::has_control_char(program_path)) return fail("the program's path holds a control character");
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Orvanta Agent\n"
      "Exec=";
  entry += exec_value(program_path);
  entry +=
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

}  // namespace orvanta::shell
