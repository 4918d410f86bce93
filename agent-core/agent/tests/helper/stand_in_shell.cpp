// A stand-in for PowerShell and cmd in the developer shell's tests, started under the names pwsh,
// powershell and cmd. Its last argument is the command:
//   @args       writes {"args": [every argument], "cwd": its working folder} as one JSON line
//   anything    POSIX: is run by /bin/sh in this same process (so in the same process group);
//               Windows: is run by the system's cmd, in a child process that inherits this one's
//               standard handles, and its exit code is this one's
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../../programs/tests/helper/utf8_arguments.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::vector<std::string> all = orvanta::testing::utf8_arguments(argc, argv);
  if (all.size() < 2) return 2;
  const std::string command = all.back();
  if (command.find_first_not_of(' ') != std::string::npos &&
      std::string_view(command).substr(command.find_first_not_of(' ')).starts_with("@args")) {
    const std::vector<std::string> args(all.begin() + 1, all.end());
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return 3;
    const std::string line =
        nlohmann::json{{"args", args}, {"cwd", orvanta::testing::text_of(folder)}}.dump() + "\n";
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fflush(stdout) == 0 ? 0
                                                                                                       : 4;
  }
#ifdef _WIN32
  return ::_wsystem(orvanta::testing::path_of(command).wstring().c_str());
#else
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  std::string text = command;
  char* sh_argv[] = {sh, dash_c, text.data(), nullptr};
  ::execv(sh, sh_argv);
  return 127;
#endif
}
