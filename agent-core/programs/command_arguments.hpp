// Programs that are no shells or interpreters by name but run what their arguments carry: a
// launcher runs the program it is given, sed's e command runs a shell command, tar hands its
// archive to a compressor of the caller's choosing, find -delete removes files. One table holds
// every such program of this host and the arguments that make it do so; the guard walks it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::programs {

// "-" and letters, not "--": a group of one or more short switches.
bool is_switch_group(std::string_view arg);

// A long option and the shortest beginning of it that its program takes for it: getopt_long
// takes any unambiguous beginning, and an ambiguous one fails, so every beginning counts.
struct LongOption {
  std::string_view name;
  std::size_t shortest = 1;
};

// The argument is --NAME or --NAME=VALUE for a beginning of the option's name.
bool names_option(std::string_view arg, const LongOption& option);

// The value of a long option that names `option`: after its '=', else the next argument.
template <typename Text>
std::optional<std::string_view> option_value(const std::vector<Text>& args, std::size_t at,
                                             const LongOption& option) {
  const std::string_view arg = args[at];
  if (!names_option(arg, option)) return std::nullopt;
  const std::size_t equals = arg.find('=');
  if (equals != std::string_view::npos) return arg.substr(equals + 1);
  if (at + 1 < args.size()) return std::string_view(args[at + 1]);
  return std::nullopt;
}

// What a program does with what its arguments carry, which decides the refusal's reason.
enum class Carried {
  shell_command,  // runs a command or a program of the caller's choosing
  inline_code,    // runs program text given in the arguments
  deletion,       // deletes or empties files
  lost_work,      // throws away work kept in git
};

// A grammar of its own: the lower-case stem the program file goes by, and its arguments.
using CarrierReader = bool (*)(std::string_view stem, const std::vector<std::string>& args);

// What in a program's arguments carries a command; any one of the parts present refuses. A row
// with none of them refuses every call.
struct CarryingArguments {
  // Short switches that carry a command wherever they stand in a group...
  std::string_view letters;
  // ...read up to the first of these, whose value is the rest of the group.
  std::string_view value_letters;
  // A first argument without '-' is a group of letters too (tar's old style).
  bool first_is_group = false;
  // Long options that carry a command, with a text their value must hold for it (empty: any).
  struct Option {
    LongOption option;
    std::string_view value_holds;
  };
  std::vector<Option> long_options;
  // Whole arguments, compared exactly.
  std::vector<std::string_view> words;
  CarrierReader reader = nullptr;
};

struct CommandCarrier {
  // Compared with the program's file name, stem and trimmed stem; '*' stands for any characters.
  std::vector<std::string_view> names;
  Carried carried;
  CarryingArguments arguments;
};

// This host's programs that carry commands in their arguments, in the order they are judged.
const std::vector<CommandCarrier>& host_command_carriers();

// The name, in lower case, matches the pattern, whose '*' stands for any run of characters.
bool name_matches(std::string_view pattern, std::string_view name);

// The arguments, read the row's way, carry a command.
bool carries_command(const CarryingArguments& carrying, std::string_view stem,
                     const std::vector<std::string>& args);

// awk, gawk, mawk, nawk: the first operand is program text unless a program file is named with
// -f (the one form every awk reads); gawk's -e and --source add program text to a file too.
bool awk_reads_program_text(const std::vector<std::string>& args);

}  // namespace orvanta::programs
