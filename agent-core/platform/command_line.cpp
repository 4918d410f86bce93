#include "platform/command_line.hpp"

namespace orvanta::platform {
namespace {

// Appends one argument as the C runtime parses it back: backslashes are literal except in a run
// that ends at a double quote, where each pair stands for one backslash.
void append_argument(std::string& line, std::string_view arg) {
  const bool quoted = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  if (quoted) line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    line += c;
    backslashes = 0;
  }
  if (quoted) {
    line.append(backslashes * 2, '\\');
    line += '"';
  } else {
    line.append(backslashes, '\\');
  }
}

}  // namespace

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args,
                                 LastArgument last) {
  // The C runtime reads the program name up to the next double quote, without escapes, and a
  // Windows file name holds no double quote.
  std::string line = "\"";
  line += program;
  line += '"';
  for (std::size_t i = 0; i < args.size(); ++i) {
    line += ' ';
    if (last == LastArgument::RawInQuotes && i + 1 == args.size()) {
      line += '"';
      line += args[i];
      line += '"';
    } else {
      append_argument(line, args[i]);
    }
  }
  return line;
}

}  // namespace orvanta::platform
