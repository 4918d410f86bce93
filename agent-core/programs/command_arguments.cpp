#include "programs/command_arguments.hpp"

#include <algorithm>
#include <string_view>

namespace orvanta::programs {

bool awk_reads_program_text(const std::vector<std::string>& args) {
  bool program_file = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") return !program_file && i + 1 < args.size();
    if (arg == "-f") {
      program_file = true;
      ++i;  // the file
      continue;
    }
    if (arg.starts_with("-f")) {
      program_file = true;  // -fFILE
      continue;
    }
    if (arg == "-F" || arg == "-v") {
      ++i;  // the field separator or the assignment, which every awk takes as a value
      continue;
    }
    if (arg.starts_with("-F") || arg.starts_with("-v")) continue;
    // gawk's program text beside a file: -e TEXT (also inside a group) and --source.
    if (arg.starts_with("--source")) return true;
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg.find('e') != arg.npos) return true;
    if (arg.size() > 1 && arg[0] == '-')
      continue;                      // another switch; one that takes a value
                                     // leaves that value to count as an operand
    if (!program_file) return true;  // the first operand is the program text
  }
  return false;
}

bool find_runs_commands(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg == "-exec" || arg == "-execdir" || arg == "-ok" || arg == "-okdir";
  });
}

}  // namespace orvanta::programs
