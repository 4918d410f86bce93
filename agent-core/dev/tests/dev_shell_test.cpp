#include "dev/dev_shell.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

using json::Json;

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

std::vector<std::string> leading(const ShellChoice& choice) {
  return {choice.leading_args.begin(), choice.leading_args.end()};
}

TEST(ChooseShell, FollowsTheTableAndNamesWhatItRefuses) {
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    bool raw;
  };
  const std::vector<Case> cases = {
      {"cmd", "cmd", {"/d", "/s", "/c"}, true},
      {"pwsh", "pwsh", {"-NoProfile", "-NonInteractive", "-Command"}, false},
      {"powershell",
       "powershell",
       {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"},
       false},
      {"", "powershell", {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command"}, false},
  };
  for (const Case& c : cases) {
    const Result<ShellChoice> choice = choose_shell(c.name);
    ASSERT_TRUE(choice) << c.name;
    EXPECT_EQ(choice->program, c.program);
    EXPECT_EQ(leading(*choice), c.args);
    EXPECT_EQ(choice->raw, c.raw);
  }
  for (const std::string name : {"bash", "CMD", " cmd", "cmd.exe", "sh"}) {
    EXPECT_EQ(choose_shell(name).error(), "'" + name + "' is not a shell here: powershell, pwsh or cmd.");
  }
}

class ParseShellArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(home.at("work"));
    home.write("file.txt", "x");
  }

  Result<DevShellArgs> parse(Json args) { return parse_dev_shell_args(args, home.str()); }

  testing::TempDir home;
};

TEST_F(ParseShellArgsTest, RefusesInTheOrderOfItsArguments) {
  const std::string command_text = "Give the 'command' to run: 1 to 20000 characters.";
  const std::string timeout_text = "'timeout_secs' is 1 to 220: run a longer command in the background.";
  const std::string no_file_folder = "There is no folder " + home.at("file.txt") + ".";
  // A path from the root: full on POSIX; on Windows it keeps only the home folder's drive.
#ifdef _WIN32
  const std::string rooted_folder = home.str().substr(0, 2) + "/no/such/place";
#else
  const std::string rooted_folder = "/no/such/place";
#endif
  struct Case {
    Json args;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {Json::object(), command_text},
      {Json(nullptr), command_text},
      {Json{{"command", 5}}, command_text},
      {Json{{"command", " \t\u3000 "}}, command_text},
      {Json{{"command", std::string(20000, 'x') + " "}}, command_text},
      {Json{{"command", " " + std::string(20000, 'x')}}, command_text},
      {Json{{"command", std::string(20001, 'x')}}, command_text},
      {Json{{"command", ""}, {"cwd", "file.txt"}}, command_text},
      {Json{{"command", "x"}, {"cwd", "file.txt"}, {"timeout_secs", 0}}, no_file_folder},
      {Json{{"command", "x"}, {"cwd", "/no/such/place"}}, "There is no folder " + rooted_folder + "."},
      {Json{{"command", "x"}, {"cwd", " missing "}}, "There is no folder " + home.at("missing") + "."},
      {Json{{"command", "x"}, {"timeout_secs", 0}}, timeout_text},
      {Json{{"command", "x"}, {"timeout_secs", 221}}, timeout_text},
      {Json{{"command", "x"}, {"timeout_secs", -5}}, timeout_text},
      {Json{{"command", "x"}, {"timeout_secs", 30.0}}, timeout_text},
      {Json{{"command", "x"}, {"timeout_secs", 30.5}}, timeout_text},
      {Json{{"command", "x"}, {"timeout_secs", "30"}}, timeout_text},
      {Json{{"command", "x"}, {"timeout_secs", true}}, timeout_text},
      {Json{{"command", "x"}, {"timeout_secs", 0}, {"shell", "bash"}}, timeout_text},
      {Json{{"command", "x"}, {"shell", "bash"}}, "'bash' is not a shell here: powershell, pwsh or cmd."},
      {Json{{"command", "x"}, {"shell", " BaSh\t"}}, "'bash' is not a shell here: powershell, pwsh or cmd."},
      {Json{{"command", "x"}, {"shell", "ＣＭＤ"}}, "'ｃｍｄ' is not a shell here: powershell, pwsh or cmd."},
  };
  for (const Case& c : cases) {
    const Result<DevShellArgs> parsed = parse(c.args);
    ASSERT_FALSE(parsed) << c.args;
    EXPECT_EQ(parsed.error(), c.refusal) << c.args;
  }
}

TEST_F(ParseShellArgsTest, AcceptsAndFillsTheDefaults) {
  const Result<DevShellArgs> plain = parse(Json{{"command", "  dir  "}});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->command, "  dir  ");  // the command that runs keeps its blanks
  EXPECT_EQ(plain->cwd, home.str());
  EXPECT_EQ(plain->shell, "");
  EXPECT_EQ(plain->timeout, std::chrono::seconds(120));
  EXPECT_FALSE(plain->background);

  const Result<DevShellArgs> full = parse(Json{{"command", std::string(20000, 'x')},
                                               {"cwd", " work "},
                                               {"timeout_secs", 220},
                                               {"shell", " PowerShell "},
                                               {"background", true}});
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->cwd, home.at("work"));
  EXPECT_EQ(full->timeout, std::chrono::seconds(220));
  EXPECT_EQ(full->shell, "powershell");
  EXPECT_TRUE(full->background);

  for (const Json& cwd : {Json(""), Json("   "), Json(nullptr), Json(7)}) {
    EXPECT_EQ(parse(Json{{"command", "x"}, {"cwd", cwd}})->cwd, home.str()) << cwd;
  }
  EXPECT_EQ(parse(Json{{"command", "x"}, {"cwd", home.at("work")}})->cwd, home.at("work"));
  EXPECT_EQ(parse(Json{{"command", "x"}, {"timeout_secs", nullptr}})->timeout, std::chrono::seconds(120));
  EXPECT_EQ(parse(Json{{"command", "x"}, {"timeout_secs", 1}})->timeout, std::chrono::seconds(1));
  EXPECT_EQ(parse(Json::parse(R"({"command": "x", "timeout_secs": 30})"))->timeout, std::chrono::seconds(30));
  for (const Json& background : {Json("true"), Json(1), Json(false), Json(nullptr)}) {
    EXPECT_FALSE(parse(Json{{"command", "x"}, {"background", background}})->background) << background;
  }
  // Characters are counted, not bytes.
  std::string wide;
  for (int i = 0; i < 20000; ++i) wide += "\u00e9";
  EXPECT_TRUE(parse(Json{{"command", wide}}));
}

TEST(BuildShellCommand, PassesTheLeadingArgumentsAndTheCommandUnchanged) {
  DevShellArgs args;
  args.command = " echo \"a & b\" ";
  args.cwd = "/work";
  const platform::ChildSpec cmd = build_shell_command("/bin/cmd", *choose_shell("cmd"), args);
  EXPECT_EQ(cmd.program, "/bin/cmd");
  EXPECT_EQ(cmd.args, (std::vector<std::string>{"/d", "/s", "/c", " echo \"a & b\" "}));
  EXPECT_EQ(cmd.working_folder, "/work");
  EXPECT_EQ(cmd.last_argument, platform::LastArgument::RawInQuotes);
  const platform::ChildSpec pwsh = build_shell_command("/bin/pwsh", *choose_shell("pwsh"), args);
  EXPECT_EQ(pwsh.args,
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command", " echo \"a & b\" "}));
  EXPECT_EQ(pwsh.last_argument, platform::LastArgument::Quoted);
}

TEST(WindowsShellCommandLine, QuotesForPowerShellAndLeavesCmdRaw) {
  struct Case {
    std::string shell;
    std::string command;
    std::string line;
  };
  const std::string ps =
      R"("C:\PS\powershell.exe" -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command )";
  const std::string pwsh = R"("C:\PS\pwsh.exe" -NoProfile -NonInteractive -Command )";
  const std::string cmd = R"("C:\Windows\cmd.exe" /d /s /c )";
  const std::vector<Case> cases = {
      {"", "Get-Date", ps + "Get-Date"},
      {"powershell", "Get-ChildItem -Path 'C:\\Program Files'",
       ps + "\"Get-ChildItem -Path 'C:\\Program Files'\""},
      {"pwsh", R"(Write-Output "hi")", pwsh + R"("Write-Output \"hi\"")"},
      {"pwsh", R"(a"b)", pwsh + R"(a\"b)"},
      {"pwsh", R"(echo "a b")", pwsh + R"("echo \"a b\"")"},
      {"pwsh", R"(dir C:\temp\)", pwsh + R"("dir C:\temp\\")"},
      {"pwsh", R"(x\\"y)", pwsh + R"(x\\\\\"y)"},
      {"pwsh", "", pwsh + R"("")"},
      {"cmd", R"(echo "a" & echo b)", cmd + R"("echo "a" & echo b")"},
      {"cmd", R"(dir "C:\Program Files\" /b)", cmd + R"("dir "C:\Program Files\" /b")"},
      {"cmd", " set X=1 && echo %X% ", cmd + R"(" set X=1 && echo %X% ")"},
  };
  for (const Case& c : cases) {
    const std::string program = c.shell == "cmd"    ? R"(C:\Windows\cmd.exe)"
                                : c.shell == "pwsh" ? R"(C:\PS\pwsh.exe)"
                                                    : R"(C:\PS\powershell.exe)";
    EXPECT_EQ(windows_shell_command_line(program, *choose_shell(c.shell), c.command), c.line) << c.command;
  }
}

TEST(ShellResultJson, DecodesAndCutsEachStreamOnItsOwn) {
  const Json plain = shell_result_json(-1073741510, "out", std::string("e\xFF") + "r");
  std::vector<std::string> keys;
  for (const auto& [key, value] : plain.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"exit_code", "stdout", "stderr"}));
  EXPECT_EQ(plain["exit_code"], -1073741510);
  EXPECT_EQ(plain["stdout"], "out");
  EXPECT_EQ(plain["stderr"], "e" + kBad + "r");

  const Json cut = shell_result_json(0, std::string(30001, 'o'), std::string(30000, 'e'));
  EXPECT_EQ(cut["stdout"], std::string(30000, 'o') + "\n\u2026[cut at 30000 characters]");
  EXPECT_EQ(cut["stderr"], std::string(30000, 'e'));
}

// What a foreground command keeps of its output is enough for every result to be the same as
// with the whole output, whatever the characters are made of.
TEST(ShellResultJson, TheKeptBytesGiveTheSameResultAsTheWholeOutput) {
  const std::vector<std::string> pieces = {"a", "\u00e9", "\u20ac", "\U0001F600", "\xFF", "\xE2\x82"};
  for (const std::string& piece : pieces) {
    std::string whole;
    while (whole.size() < kShellOutputKeepBytes + 64) whole += piece;
    const std::string kept = whole.substr(0, kShellOutputKeepBytes);
    EXPECT_EQ(shell_result_json(0, kept, ""), shell_result_json(0, whole, "")) << piece;
  }
}

}  // namespace
}  // namespace orvanta::dev
