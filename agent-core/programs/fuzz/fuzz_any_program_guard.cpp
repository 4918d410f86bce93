// Reads arbitrary bytes as a program file and its arguments (one per line): every reader of
// arguments must get through them without a fault, and a refusal must be the guard's sentence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "programs/any_program_guard.hpp"
#include "programs/command_arguments.hpp"
#include "programs/git_arguments.hpp"
#include "programs/inline_code_switches.hpp"
#include "programs/sed_script.hpp"

// Splits the input once, then feeds the same lines first straight to the single readers, the
// carrier table and the sed parser, and last to the whole guard under both flavors. Direct calls
// reach every listed reader whatever the program name is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta::programs;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  // The bound is inclusive so that empty input still yields one empty line, which front() below
  // needs. "a\n" gives "a" and then an empty argument, since start reaches 2, the size.
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  const std::string program = lines.front();
  const std::vector<std::string> args(lines.begin() + 1, lines.end());
  for (InlineCodeReader reader :
       {python_reads_inline_code, python_module_reads_inline_code, node_reads_inline_code,
        ruby_reads_inline_code, perl_reads_inline_code, php_reads_inline_code, awk_reads_program_text,
        git_runs_commands, git_throws_work_away}) {
    (void)reader(args);
  }
  // Rows run without their names having to match, so program stands in as an arbitrary stem.
  for (const CommandCarrier& row : host_command_carriers()) {
    (void)carries_command(row.arguments, program, args);
    for (std::string_view pattern : row.names) (void)name_matches(pattern, program);
  }
  (void)sed_script_runs_commands(program);
  for (const GuardFlavor* flavor : {&posix_guard(), &windows_guard()}) {
    const auto refusal = guard_any_program(*flavor, program, args);
    // Results are otherwise ignored; only a refusal with another beginning aborts.
    if (refusal && !refusal->starts_with("Orvanta Agent will not run '")) std::abort();
  }
  return 0;
}
