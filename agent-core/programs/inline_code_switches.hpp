// How each inline-code interpreter reads its own command line, so that code handed to it inline
// is found however its switches are written: combined into one group (-Sc, -le), with the code
// attached (-cprint(1), --eval=...), or behind switches that take a value (-W arg, -I dir).
//
// Each reader looks at every argument, wherever it stands, and answers true when the program
// would take code from it. A switch whose value is the rest of its group ends the reading of that
// group; letters a program does not know are read past, so a doubt ends in a refusal.
#pragma once

#include <string>
#include <vector>

namespace orvanta::programs {

using InlineCodeReader = bool (*)(const std::vector<std::string>& args);

// python, python3, pythonw, py: -c anywhere in a group, before -m, -W or -X take the rest, and
// the module of -m in a group (-Smtimeit, -Sm timeit) when it runs code from its arguments.
bool python_reads_inline_code(const std::vector<std::string>& args);
// python's -m MODULE or -mMODULE, as whole arguments, of a module that runs code its own
// arguments carry: timeit's statements and setup, pdb's --command.
bool python_module_reads_inline_code(const std::vector<std::string>& args);
// node, nodejs, bun, deno: -e or -p in a single-dash group (-pe), --eval=... and --print=...,
// and a data: URL given as a module or script.
bool node_reads_inline_code(const std::vector<std::string>& args);
// ruby: -e anywhere in a group, read past -K's one letter and the digits of -0, -T and -W.
bool ruby_reads_inline_code(const std::vector<std::string>& args);
// perl: -e or -E in a group (a blank inside a group starts more switches), and the values of
// -M, -m, -d: and -F that perl pastes into code.
bool perl_reads_inline_code(const std::vector<std::string>& args);
// php: -r, -B, -R, -E in a group or attached, --run and the --process-* forms, and a data: URL
// handed to an ini setting.
bool php_reads_inline_code(const std::vector<std::string>& args);

}  // namespace orvanta::programs
