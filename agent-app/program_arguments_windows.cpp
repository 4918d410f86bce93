#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "base/wide_text_windows.hpp"
#include "program_arguments.hpp"

namespace orvanta::shell {

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8_from_wide(words[i]));
  ::LocalFree(words);
  return arguments;
}

}  // namespace orvanta::shell
