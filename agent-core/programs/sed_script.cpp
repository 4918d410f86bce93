#include "programs/sed_script.hpp"

#include <optional>

#include "programs/command_arguments.hpp"

namespace orvanta::programs {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return is_blank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One pass over a script. Each reading step answers false when the script cannot be read there,
// which the caller turns into "runs a command".
class SedReader {
 public:
  explicit SedReader(std::string_view script) : script_(script) {}

  bool runs_commands() {
    while (true) {
      while (!done() && (is_space(peek()) || peek() == ';')) ++at_;
      if (done()) return false;
      if (!address_range()) return true;
      skip_blanks();
      if (!done() && peek() == '!') {
        ++at_;
        skip_blanks();
      }
      if (done()) return true;  // an address without a command
      const char name = script_[at_++];
      if (name == '{') continue;  // the block's first command may follow at once
      const std::optional<bool> command = read_command(name);
      if (!command) return true;
      if (*command) return true;
      if (!command_ends()) return true;
    }
  }

 private:
  bool done() const { return at_ >= script_.size(); }
  char peek() const { return script_[at_]; }
  void skip_blanks() {
    while (!done() && is_blank(peek())) ++at_;
  }
  void skip_digits() {
    while (!done() && is_digit(peek())) ++at_;
  }
  void skip_line() {
    while (!done() && peek() != '\n') ++at_;
  }

  // A text up to `delimiter`; a backslash takes the next character with it (a line break
  // too), and an unescaped line break ends the text too early.
  bool delimited(char delimiter) {
    while (!done()) {
      const char c = script_[at_++];
      if (c == '\\') {
        if (done()) return false;
        ++at_;
      } else if (c == delimiter) {
        return true;
      } else if (c == '\n') {
        return false;
      }
    }
    return false;
  }

  // /REGEX/ or \cREGEXc, then the I and M flags.
  bool regex_address() {
    char delimiter = '/';
    if (peek() == '\\') {
      ++at_;
      if (done() || peek() == '\n' || peek() == '\\') return false;
      delimiter = peek();
    }
    ++at_;
    if (!delimited(delimiter)) return false;
    while (!done() && (peek() == 'I' || peek() == 'M')) ++at_;
    return true;
  }

  // A line number (FIRST~STEP too), $, or a regex; nothing at all is no address.
  bool address(bool& found) {
    found = true;
    if (done()) {
      found = false;
      return true;
    }
    if (is_digit(peek())) {
      skip_digits();
      if (!done() && peek() == '~') {
        ++at_;
        skip_digits();
      }
      return true;
    }
    if (peek() == '$') {
      ++at_;
      return true;
    }
    if (peek() == '/' || peek() == '\\') return regex_address();
    found = false;
    return true;
  }

  bool address_range() {
    bool found = false;
    if (!address(found)) return false;
    if (!found) return true;
    skip_blanks();
    if (done() || peek() != ',') return true;
    ++at_;
    skip_blanks();
    if (!done() && (peek() == '+' || peek() == '~')) {
      ++at_;
      if (done() || !is_digit(peek())) return false;
      skip_digits();
      return true;
    }
    return address(found) && found;
  }

  // A label of : b t T, or v's version: up to a blank, ';', '}' or the end of the line.
  void skip_label() {
    skip_blanks();
    while (!done() && !is_space(peek()) && peek() != ';' && peek() != '}') ++at_;
  }

  // The text of a, i and c: up to the first line break that no backslash escapes.
  void skip_text() {
    while (!done() && peek() != '\n') {
      if (script_[at_++] == '\\' && !done()) ++at_;
    }
  }

  // s/REGEX/REPLACEMENT/FLAGS: true for the e flag; none when it cannot be read.
  std::optional<bool> substitution() {
    if (done() || peek() == '\n' || peek() == '\\') return std::nullopt;
    const char delimiter = script_[at_++];
    if (!delimited(delimiter) || !delimited(delimiter)) return std::nullopt;
    while (!done()) {
      const char flag = peek();
      if (flag == 'e') return true;
      if (flag == 'w') {
        skip_line();  // the rest of the line names the file
        return false;
      }
      if (flag != 'g' && flag != 'p' && flag != 'i' && flag != 'I' && flag != 'm' && flag != 'M' &&
          !is_digit(flag)) {
        break;
      }
      ++at_;
    }
    return false;
  }

  // The command after its address: true when it runs a shell command, false when it does not,
  // none when it cannot be read.
  std::optional<bool> read_command(char command) {
    switch (command) {
      case 'e': return true;
      case 's': return substitution();
      case 'y':
        if (done() || peek() == '\n' || peek() == '\\') return std::nullopt;
        {
          const char delimiter = script_[at_++];
          if (!delimited(delimiter) || !delimited(delimiter)) return std::nullopt;
        }
        return false;
      case 'a':
      case 'i':
      case 'c': skip_text(); return false;
      case '#':
      case 'r':
      case 'R':
      case 'w':
      case 'W': skip_line(); return false;  // a comment, or a file name to the end of the line
      case ':':
      case 'b':
      case 't':
      case 'T':
      case 'v': skip_label(); return false;
      case 'q':
      case 'Q':
      case 'l':
      case 'L':
        skip_blanks();
        skip_digits();
        return false;
      case '}':
      case '=':
      case 'd':
      case 'D':
      case 'g':
      case 'G':
      case 'h':
      case 'H':
      case 'n':
      case 'N':
      case 'p':
      case 'P':
      case 'x':
      case 'z':
      case 'F': return false;
      default: return std::nullopt;
    }
  }

  // What may follow a command: blanks, then the end, a line break, ';', '}' or a comment.
  bool command_ends() {
    skip_blanks();
    return done() || peek() == '\n' || peek() == ';' || peek() == '}' || peek() == '#';
  }

  std::string_view script_;
  std::size_t at_ = 0;
};

}  // namespace

bool sed_script_runs_commands(std::string_view script) { return SedReader(script).runs_commands(); }

bool sed_runs_commands(std::string_view, const std::vector<std::string>& args) {
  std::vector<std::string_view> scripts;  // the -e and --expression texts, in order
  bool script_file = false;
  std::optional<std::string_view> first_operand;
  bool options = true;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    const bool attached = arg.find('=') != std::string_view::npos;
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.starts_with("--")) {
      if (names_option(arg, {"expression"})) {
        if (const std::optional<std::string_view> value = option_value(args, at, {"expression"})) {
          scripts.push_back(*value);
        }
        if (!attached) ++at;
      } else if (names_option(arg, {"file"})) {
        script_file = true;
        if (!attached) ++at;
      } else if (names_option(arg, {"line-length"}) && !attached) {
        ++at;
      }
    } else if (options && is_switch_group(arg)) {
      // -e, -f and -l take the rest of the group or else the next argument; -i takes only the
      // rest of the group (so -ie is -i with the suffix e).
      for (std::size_t i = 1; i < arg.size(); ++i) {
        const char letter = arg[i];
        if (letter == 'i') break;
        if (letter != 'e' && letter != 'f' && letter != 'l') continue;
        std::string_view value;
        if (i + 1 < arg.size()) {
          value = arg.substr(i + 1);
        } else if (at + 1 < args.size()) {
          value = args[++at];
        }
        if (letter == 'e') scripts.push_back(value);
        if (letter == 'f') script_file = true;
        break;
      }
    } else if (!first_operand) {
      first_operand = arg;
    }
  }
  if (scripts.empty() && !script_file && first_operand) scripts.push_back(*first_operand);
  // sed joins its scripts with line breaks; each is read alone too, since a script file between
  // them (which is not read here) may end in the middle of a command.
  std::string joined;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (sed_script_runs_commands(scripts[i])) return true;
    if (i > 0) joined += '\n';
    joined += scripts[i];
  }
  return sed_script_runs_commands(joined);
}

}  // namespace orvanta::programs
