#include "programs/inline_code_switches.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/ascii.hpp"
#include "programs/command_arguments.hpp"

namespace orvanta::programs {
namespace {

bool has(std::string_view letters, char c) { return letters.find(c) != std::string_view::npos; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_word_char(char c) { return ascii::is_letter(c) || is_digit(c) || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The short switches of one program as its option parser reads a group of them.
struct SwitchGrammar {
  std::string_view code;          // their value is code
  std::string_view takes_rest;    // the rest of the group, or else the next argument, is their value
  std::string_view takes_digits;  // digits of their own follow, or ':' and a value
  std::string_view takes_letter;  // the one character after them is their value
  std::vector<std::string_view> long_code;  // --NAME VALUE and --NAME=VALUE hand over code
  bool data_urls = false;                   // a data: URL is code the program loads
};

bool group_hands_over_code(std::string_view group, const SwitchGrammar& grammar) {
  for (std::size_t i = 1; i < group.size(); ++i) {
    const char letter = group[i];
    if (has(grammar.code, letter)) return true;
    if (has(grammar.takes_rest, letter)) return false;
    if (has(grammar.takes_letter, letter)) {
      ++i;
    } else if (has(grammar.takes_digits, letter)) {
      if (i + 1 < group.size() && group[i + 1] == ':') return false;
      while (i + 1 < group.size() && is_digit(group[i + 1])) ++i;
    }
  }
  return false;
}

bool is_long_code_switch(std::string_view arg, const std::vector<std::string_view>& names) {
  if (!arg.starts_with("--")) return false;
  const std::size_t equals = arg.find('=');
  const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_data_url(std::string_view text) {
  return text.size() >= 5 && ascii::equal_ignoring_case(text.substr(0, 5), "data:");
}

// The argument is a data: URL, or sets something to one (--import=data:..., -dsetting=data:...).
bool carries_data_url(std::string_view arg) {
  if (is_data_url(arg)) return true;
  for (std::size_t equals = arg.find('='); equals != arg.npos; equals = arg.find('=', equals + 1)) {
    if (is_data_url(arg.substr(equals + 1))) return true;
  }
  return false;
}

bool reads_code(const std::vector<std::string>& args, const SwitchGrammar& grammar) {
  return std::any_of(args.begin(), args.end(), [&grammar](const std::string& arg) {
    return (is_switch_group(arg) && group_hands_over_code(arg, grammar)) ||
           is_long_code_switch(arg, grammar.long_code) || (grammar.data_urls && carries_data_url(arg));
  });
}

// CPython's getopt: -c, -m, -W and -X take a value; the others are flags.
const SwitchGrammar kPython{"c", "mWX", "", "", {}, false};
// Node's aliases -e, -p and -pe; bun and deno share the row and read no group more loosely.
const SwitchGrammar kNode{"ep", "", "", "", {"eval", "print"}, true};
// Ruby: -I, -r, -E, -C, -X, -x, -F and -i take the rest; -K one letter; -0, -T and -W digits
// (-W also ':' and a category).
const SwitchGrammar kRuby{"e", "IrECXxFi", "0TW", "K", {}, false};
// PHP's php_getopt: -r, -B, -R and -E take code; -c, -d, -F, -f, -S, -t and -z other values.
const SwitchGrammar kPhp{"rBRE", "cdFfStz", "", "", {"run", "process-begin", "process-code", "process-end"},
                         true};

// A module name that perl turns into "use NAME ..." source: code as soon as anything but a
// "=LIST" (which perl quotes with NUL delimiters) follows the name. `list_is_code`: the list is
// quoted with braces, which the value can close (-d:NAME=...).
bool module_value_is_code(std::string_view value, bool list_is_code) {
  if (value.starts_with('-')) value.remove_prefix(1);
  std::size_t end = 0;
  while (end < value.size() && (is_word_char(value[end]) || value[end] == ':')) ++end;
  if (end == 0) return false;  // perl stops: a module name is required
  if (end == value.size()) return false;
  return list_is_code || value[end] != '=';
}

std::size_t skip_to_blank(std::string_view group, std::size_t at) {
  while (at < group.size() && !is_blank(group[at])) ++at;
  return at;
}

// perl.c's switch loop: letters combine, a blank inside a group starts further switches, and
// the switches that take a value each take it their own way.
bool perl_group_hands_over_code(std::string_view group) {
  std::size_t i = 1;
  while (i < group.size()) {
    const char letter = group[i];
    switch (letter) {
      case 'e':
      case 'E': return true;
      case 'M':
      case 'm': return module_value_is_code(group.substr(i + 1), false);
      case 'I':
      case 'x':
      case 'V': return false;  // the rest of the argument is a folder or a configuration name
      case 'd':
        ++i;
        if (i < group.size() && group[i] == 't' && (i + 1 == group.size() || !is_word_char(group[i + 1])))
          ++i;
        if (i < group.size() && (group[i] == ':' || group[i] == '=')) {
          return module_value_is_code(group.substr(i + 1), true);
        }
        break;
      case 'F':
        // A pattern that starts with a quote of its own is pasted into "split(...)" as it stands.
        if (i + 1 < group.size() && has("/'\"", group[i + 1])) return true;
        i = skip_to_blank(group, i + 1);
        break;
      case 'i':
      case 'C': i = skip_to_blank(group, i + 1); break;
      case 'D':
        ++i;
        while (i < group.size() && is_word_char(group[i])) ++i;
        break;
      case '0':
        // -0xHH takes the rest as hexadecimal digits, or else as -x's folder.
        if (i + 2 < group.size() && group[i + 1] == 'x') return false;
        ++i;
        while (i < group.size() && is_octal_digit(group[i])) ++i;
        break;
      case 'l':
        ++i;
        while (i < group.size() && is_octal_digit(group[i])) ++i;
        break;
      default:
        if (is_blank(letter)) {
          while (i < group.size() && is_blank(group[i])) ++i;
          if (i < group.size() && group[i] == '-') ++i;
        } else {
          ++i;
        }
        break;
    }
  }
  return false;
}

// Modules that run code their own arguments carry when python runs them with -m: every argument
// of timeit is a statement or its setup, and pdb runs the debugger commands of --command (its -c
// is found as python's own). cProfile, profile and pdb run a module of their own -m, which is
// found as python's -m.
struct CodeModule {
  std::string_view name;
  std::optional<LongOption> code_option;  // none: any call of the module runs code
};
const std::vector<CodeModule>& code_modules() {
  static const std::vector<CodeModule> modules = {{"timeit", std::nullopt}, {"pdb", LongOption{"command"}}};
  return modules;
}

bool module_runs_code(std::string_view module, const std::vector<std::string>& args) {
  return std::any_of(code_modules().begin(), code_modules().end(), [&](const CodeModule& entry) {
    if (entry.name != module) return false;
    if (!entry.code_option) return true;
    return std::any_of(args.begin(), args.end(),
                       [&entry](std::string_view arg) { return names_option(arg, *entry.code_option); });
  });
}

// The modules named by python's -m in groups: -m takes the rest of its group or else the next
// argument, and -W and -X before it take the rest as their own value.
bool python_group_module_runs_code(const std::vector<std::string>& args) {
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (!is_switch_group(arg)) continue;
    for (std::size_t i = 1; i < arg.size(); ++i) {
      if (arg[i] == 'W' || arg[i] == 'X') break;
      if (arg[i] != 'm') continue;
      const std::string_view module = i + 1 < arg.size()     ? arg.substr(i + 1)
                                      : at + 1 < args.size() ? std::string_view(args[at + 1])
                                                             : std::string_view();
      if (module_runs_code(module, args)) return true;
      break;
    }
  }
  return false;
}

}  // namespace

bool python_module_reads_inline_code(const std::vector<std::string>& args) {
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (!arg.starts_with("-m")) continue;
    const std::string_view module = arg.size() > 2         ? arg.substr(2)
                                    : at + 1 < args.size() ? std::string_view(args[at + 1])
                                                           : std::string_view();
    if (module_runs_code(module, args)) return true;
  }
  return false;
}

bool python_reads_inline_code(const std::vector<std::string>& args) {
  return reads_code(args, kPython) || python_group_module_runs_code(args);
}

bool node_reads_inline_code(const std::vector<std::string>& args) { return reads_code(args, kNode); }

bool ruby_reads_inline_code(const std::vector<std::string>& args) { return reads_code(args, kRuby); }

bool php_reads_inline_code(const std::vector<std::string>& args) { return reads_code(args, kPhp); }

bool perl_reads_inline_code(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return is_switch_group(arg) && perl_group_hands_over_code(arg);
  });
}

}  // namespace orvanta::programs
