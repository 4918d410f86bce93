#include "programs/any_program_guard.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvanta::programs {
namespace {

constexpr std::string_view kShell = "it is a shell or script host, which would run any command";
constexpr std::string_view kDisk = "it works on disks, backups or how Windows starts";
constexpr std::string_view kSettings =
    "it changes Windows' settings, accounts, permissions, services, software or logs";
constexpr std::string_view kDelete = "it deletes files outright";
constexpr std::string_view kShutDown = "it would shut down or sign out of this PC";
constexpr std::string_view kInline =
    "code given inline to an interpreter is not run; run a script file instead";
constexpr std::string_view kRobocopy = "those robocopy arguments delete or move files";
constexpr std::string_view kGit = "those git arguments throw work away";

struct Case {
  std::string path;
  std::vector<std::string> args;
  std::string stem;         // the name the refusal gives; empty when the program may run
  std::string_view reason;  // empty when the program may run
};

void expect_judged(const GuardFlavor& flavor, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::optional<std::string> refusal = guard_any_program(flavor, c.path, c.args);
    if (c.reason.empty()) {
      EXPECT_FALSE(refusal) << c.path << ": " << refusal.value_or("");
      continue;
    }
    ASSERT_TRUE(refusal) << c.path;
    const std::string judged = "'" + c.stem + "' when the AI chooses it: " + std::string(c.reason) + ".";
    EXPECT_NE(refusal->find(judged), std::string::npos) << c.path << ": " << *refusal;
  }
}

TEST(AnyProgramGuard, RefusalNamesTheProgramAndTheWayToAllowIt) {
  EXPECT_EQ(guard_any_program(windows_guard(), "C:\\Windows\\System32\\cmd.exe", {}),
            "Orvanta Agent will not run 'cmd' when the AI chooses it: it is a shell or script host, which "
            "would run any command. If the person wants it, they can set it up as a program tool in Orvanta "
            "and allow it in Orvanta Agent.");
}

TEST(AnyProgramGuard, JudgesWindowsProgramFilesByName) {
  expect_judged(windows_guard(), {
                                     {"C:\\Windows\\System32\\cmd.exe", {}, "cmd", kShell},
                                     {"C:\\Windows\\System32\\CMD.EXE", {}, "cmd", kShell},
                                     {"C:/Windows/System32/cmd.com", {}, "cmd", kShell},
                                     {"C:\\Program Files\\PowerShell\\7\\pwsh.exe", {}, "pwsh", kShell},
                                     {"C:\\Tools\\pwsh7.exe", {}, "pwsh7", kShell},
                                     {"C:\\Windows\\powershell_ise.exe", {}, "powershell_ise", kShell},
                                     {"C:\\Tools\\diskpart.1.exe", {}, "diskpart.1", kDisk},
                                     {"C:\\Tools\\sdelete64.exe", {}, "sdelete64", kDisk},
                                     {"C:\\Tools\\sdelete6.exe", {}, "sdelete6", kDisk},
                                     {"C:\\Windows\\net2.exe", {}, "net2", kSettings},
                                     {"C:\\Windows\\net10.exe", {}, "net10", kSettings},
                                     {"C:\\Tools\\rm.exe", {"-rf", "x"}, "rm", kDelete},
                                     {"C:\\Windows\\shutdown.exe", {}, "shutdown", kShutDown},
                                     {"C:\\Tools\\format-x.exe", {}, "", ""},
                                     {"C:\\Tools\\cmdx.exe", {}, "", ""},
                                     {"C:\\Tools\\xcmd.exe", {}, "", ""},
                                     {"C:\\Tools\\.exe", {}, "", ""},
                                     {"C:\\Tools\\dash.exe", {}, "", ""},
                                 });
}

TEST(AnyProgramGuard, RefusesCodeGivenInlineToAnInterpreter) {
  expect_judged(windows_guard(),
                {
                    {"C:\\Python\\python3.11.exe", {"-c", "print(1)"}, "python3.11", kInline},
                    {"C:\\Python\\python3.11.exe", {"script.py"}, "", ""},
                    {"C:\\Python\\python3.11.exe", {"-C", "print(1)"}, "", ""},
                    {"C:\\Python\\py.exe", {"-3", "-c", "1"}, "py", kInline},
                    {"C:\\node\\node.exe", {"-e", "1"}, "node", kInline},
                    {"C:\\node\\node.exe", {}, "", ""},
                    {"C:\\bun\\bun.exe", {"eval", "1"}, "bun", kInline},
                    {"C:\\Perl\\perl.exe", {"-E", "say 1"}, "perl", kInline},
                    {"C:\\Ruby\\ruby.exe", {"-E", "x"}, "", ""},
                    {"C:\\php\\php8.exe", {"-r", "echo 1;"}, "php8", kInline},
                    {"C:\\R\\Rscript.exe", {"-e", "1"}, "rscript", kInline},
                });
}

TEST(AnyProgramGuard, RefusesArgumentsThatDeleteMoveOrThrowWorkAway) {
  expect_judged(windows_guard(), {
                                     {"C:\\Windows\\robocopy.exe", {"a", "b", "/MIR"}, "robocopy", kRobocopy},
                                     {"C:\\Windows\\robocopy.exe", {"a", "b", "/mov"}, "robocopy", kRobocopy},
                                     {"C:\\Windows\\robocopy.exe", {"a", "b", "/E"}, "", ""},
                                     {"C:\\Git\\git.exe", {"PUSH", "--FORCE"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"push", "origin", "+main"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"push", "-d", "origin", "old"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"push", "origin", "main"}, "", ""},
                                     {"C:\\Git\\git.exe", {"clean", "-n"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"reset", "--soft"}, "", ""},
                                     {"C:\\Git\\git.exe", {"reset", "--HARD"}, "git", kGit},
                                     {"C:\\Git\\git.exe", {"status", "--force"}, "", ""},
                                     {"C:\\Git\\git.exe", {}, "", ""},
                                     {"C:\\Git\\git2.exe", {"clean"}, "", ""},
                                 });
}

TEST(AnyProgramGuard, HostFormJudgesPosixFileNames) {
  expect_judged(posix_guard(), {
                                   {"/usr/bin/bash", {}, "bash", kShell},
                                   {"/bin/dash", {}, "dash", kShell},
                                   {"/usr/bin/busybox", {"sh"}, "busybox", kShell},
                                   {"/usr/sbin/mkfs.ext4", {}, "mkfs", kDisk},
                                   {"/usr/bin/python3", {"-c", "1"}, "python3", kInline},
                                   {"/usr/bin/git", {"clean", "-fdx"}, "git", kGit},
                                   {"/opt/odd\\cmd", {}, "", ""},  // a backslash is part of a POSIX file name
                                   {"/usr/bin/ls", {"-la"}, "", ""},
                               });
  EXPECT_TRUE(guard_any_program(windows_guard(), "/opt/odd\\cmd", {}));
  EXPECT_TRUE(programs::guard_any_program("/usr/bin/zsh", {}));
  EXPECT_FALSE(programs::guard_any_program("/usr/bin/ls", {}));
}

TEST(GuardNames, FileNameStemAndTrimmedStem) {
  struct NameCase {
    std::string path;
    GuardNames names;
  };
  const std::vector<NameCase> cases = {
      {"C:\\Tools\\Python3.11.EXE", {"python3.11.exe", "python3.11", "python"}},
      {"C:/Tools/sdelete64.exe", {"sdelete64.exe", "sdelete64", "sdelete"}},
      {"net1.exe", {"net1.exe", "net1", "net"}},
      {"C:\\7z.exe", {"7z.exe", "7z", "7z"}},
      {"C:\\Tools\\.exe", {".exe", "", ""}},
      {"cmd", {"cmd", "cmd", "cmd"}},
      {"C:\\\xC3\x84RGER.EXE", {"\xC3\xA4rger.exe", "\xC3\xA4rger", "\xC3\xA4rger"}},
      {"C:\\a\xFF.exe", {"a\uFFFD.exe", "a\uFFFD", "a\uFFFD"}},
      {"C:\\Tools\\", {"", "", ""}},
  };
  for (const NameCase& c : cases) {
    const GuardNames names = guard_names(windows_guard(), c.path);
    EXPECT_EQ(names.file_name, c.names.file_name) << c.path;
    EXPECT_EQ(names.stem, c.names.stem) << c.path;
    EXPECT_EQ(names.trimmed_stem, c.names.trimmed_stem) << c.path;
  }
}

TEST(AnyArgIn, ComparesAsciiLettersWithoutCase) {
  EXPECT_TRUE(any_arg_in({"a", "/MiR"}, {"/purge", "/mir"}));
  EXPECT_FALSE(any_arg_in({"/mirror"}, {"/mir"}));
  EXPECT_FALSE(any_arg_in({}, {"/mir"}));
  EXPECT_FALSE(any_arg_in({"--HARD\xC3\x84"}, {"--hard\xC3\xA4"}));  // only ASCII letters fold
}

}  // namespace
}  // namespace orvanta::programs
