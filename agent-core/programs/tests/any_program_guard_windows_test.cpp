// The guard on this PC's own programs, each found as a program_run call finds it (along the
// program search path built from PATH) and judged by the file found.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/environment.hpp"
#include "programs/any_program_guard.hpp"
#include "programs/program_resolution.hpp"
#include "programs/tests/guard_cases.hpp"

namespace orvanta::programs {
namespace {

using namespace guard_cases;

TEST(AnyProgramGuard, JudgesTheSystemsOwnProgramsAsResolutionFindsThem) {
  const std::string search_path = program_search_path(environment_variable("PATH"), {});
  // Each case names a command word; the guard is asked about the file it resolves to.
  const std::vector<Case> words = {
      {"cmd", {"/c", "echo", "x"}, "cmd", kShell},
      {"CMD", {}, "cmd", kShell},
      {"cmd.exe", {}, "cmd", kShell},
      {"powershell", {"-Command", "Get-Date"}, "powershell", kShell},
      {"conhost", {}, "conhost", kShell},
      {"cscript", {"x.vbs"}, "cscript", kShell},
      {"wscript", {"x.vbs"}, "wscript", kShell},
      {"mshta", {}, "mshta", kShell},
      {"hh", {}, "hh", kShell},
      {"rundll32", {}, "rundll32", kShell},
      {"regsvr32", {"x.dll"}, "regsvr32", kShell},
      {"dism", {}, "dism", kDisk},
      {"fsutil", {}, "fsutil", kDisk},
      {"reg", {"add", "HKCU\\Software\\x"}, "reg", kSettings},
      {"regedit", {}, "regedit", kSettings},
      {"net", {"user"}, "net", kSettings},
      {"sc", {"stop", "x"}, "sc", kSettings},
      {"schtasks", {"/create"}, "schtasks", kSettings},
      {"setx", {"X", "1"}, "setx", kSettings},
      {"icacls", {"C:\\x"}, "icacls", kSettings},
      {"cacls", {"C:\\x"}, "cacls", kSettings},
      {"certutil", {"-urlcache"}, "certutil", kSettings},
      {"msiexec", {"/i", "x.msi"}, "msiexec", kSettings},
      {"shutdown", {"/s"}, "shutdown", kShutDown},
      {"robocopy", {"a", "b", "/MIR"}, "robocopy", kRobocopy},
      {"robocopy", {"a", "b", "/E"}, "", ""},
      {"xcopy", {"a", "b"}, "", ""},
      {"notepad", {"notes.txt"}, "", ""},
      {"findstr", {"x", "notes.txt"}, "", ""},
      {"where", {"cmd"}, "", ""},
      {"whoami", {}, "", ""},
      {"hostname", {}, "", ""},
  };
  std::vector<Case> found;
  for (Case c : words) {
    const std::optional<std::string> file = resolve_program(c.path, search_path);
    ASSERT_TRUE(file) << c.path << " on " << search_path;
    c.path = *file;
    found.push_back(std::move(c));
  }
  expect_judged([](const std::string& path,
                   const std::vector<std::string>& args) { return guard_any_program(path, args); },
                found);
}

}  // namespace
}  // namespace orvanta::programs
