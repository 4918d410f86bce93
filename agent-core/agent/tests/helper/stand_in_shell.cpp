// A stand-in for PowerShell and cmd in the developer shell's tests, started under the names pwsh,
// powershell and cmd. Its last argument is the command:
//   @args       writes {"args": [every argument], "cwd": its working folder} as one JSON line
//   anything    is run by /bin/sh in this same process (so in the same process group)
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[argc - 1];
  if (command.find_first_not_of(' ') != std::string::npos &&
      std::string_view(command).substr(command.find_first_not_of(' ')).starts_with("@args")) {
    std::vector<std::string> args(argv + 1, argv + argc);
    char folder[4096];
    if (::getcwd(folder, sizeof folder) == nullptr) return 3;
    const std::string line = nlohmann::json{{"args", args}, {"cwd", folder}}.dump() + "\n";
    return ::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 4;
  }
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  std::string text = command;
  char* sh_argv[] = {sh, dash_c, text.data(), nullptr};
  ::execv(sh, sh_argv);
  return 127;
}
