// The any-program guard against every way around it that a guard by file name alone let through
// (links, launchers, switches combined or attached, commands carried by awk, find and git), beside
// the ordinary calls that must still run. Links are real links in a temporary folder; the rows
// marked for program_run also go through the call, where the ordinary ones start real processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/dispatch.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "programs/any_program_guard.hpp"
#include "programs/program_resolution.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::agent {
namespace {

using json::Json;
namespace fs = std::filesystem;

const std::string kSearchPath = "/usr/bin:/bin";
constexpr std::string_view kShell = "it is a shell or script host, which would run any command";
constexpr std::string_view kInline =
    "code given inline to an interpreter is not run; run a script file instead";
constexpr std::string_view kGit = "those git arguments throw work away";

std::string refusal_of(std::string_view stem, std::string_view reason) {
  return "Orvanta Agent will not run '" + std::string(stem) +
         "' when the AI chooses it: " + std::string(reason) +
         ". If the person wants it, they can set it up as a program tool in Orvanta and allow it in Orvanta "
         "Agent.";
}

struct Row {
  std::string program;
  std::vector<std::string> args;
  std::string stem;  // refused under this name for `reason`; empty: the program runs
  std::string_view reason;
  bool through_program_run = false;
  std::optional<std::string> printed = std::nullopt;  // the standard output of a run, where checked
};

class ProgramRunGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AgentConfig settings = harness.config();
    settings.search_path = kSearchPath;
    agent = harness.make_agent(std::move(settings));
    state::update_state(agent->store, [](state::State& state) { state.any_program = true; });
  }

  // The program file of `name` on this host.
  static std::string host(const std::string& name) {
    const std::optional<std::string> found = programs::resolve_program(name, kSearchPath);
    EXPECT_TRUE(found) << name << " is not on this host";
    return found.value_or("/usr/bin/" + name);
  }

  // A symbolic link at `relative` in the temporary folder.
  std::string link(const std::string& relative, const std::string& target) const {
    const fs::path path = dir.path() / relative;
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);
    return path.string();
  }

  CallOutcome program_run(const std::string& program, const std::vector<std::string>& args) {
    return harness.run(dispatch_call(*agent, "program_run", Json{{"program", program}, {"args", args}}));
  }

  testing::AgentHarness harness;
  testing::TempDir dir;
  AgentPtr agent;
};

TEST_F(ProgramRunGuardTest, RefusesEveryWayAroundTheGuardAndRunsTheOrdinaryPrograms) {
  const std::string ls_to_bash = link("bin/ls", host("bash"));
  const std::string two_links_to_bash = link("bin/nested/run", "../ls");
  link("bin/python3.11", host("echo"));
  const std::string snake = link("bin/snake", "python3.11");
  const std::string git_clean = link("bin/git-clean", host("git"));
  const std::string cmdx = link("bin/cmdx", host("echo"));
  const std::string list = link("bin/list", host("ls"));
  const std::string script = dir.write("script.pl", "print \"ok\\n\";\n");
  const std::string program = dir.write("count.awk", "END { print NR }\n");
  const std::string input = dir.write("lines.txt", "a\nb\n");
  const std::string marker = dir.at("ran");
  const std::string touch_marker = "touch '" + marker + "'";

  std::vector<Row> rows = {
      // A link runs what it leads to, however many links are on the way.
      {ls_to_bash, {}, "bash", kShell, true},
      {two_links_to_bash, {"-c", "id"}, "bash", kShell},
      {host("rbash"), {}, "rbash", kShell, true},
      {snake, {"-c", "print(1)"}, "python3", kInline, true},
      {git_clean, {"-fdx"}, "git-clean", kGit, true},
      // Launchers start the program they are given.
      {host("env"), {"bash", "-c", "id"}, "env", kShell, true},
      {host("timeout"), {"5", "sh", "-c", "id"}, "timeout", kShell, true},
      // Inline-code switches combined with others.
      {"/usr/bin/python3", {"-Sc", "print(1)"}, "python3", kInline},
      {host("perl"), {"-le", "print 1"}, "perl", kInline, true},
      // Commands carried by the arguments of awk, find and git.
      {host("awk"), {"BEGIN{system(\"" + touch_marker + "\")}"}, "awk", kInline, true},
      {host("find"), {".", "-exec", "sh", "-c", touch_marker, ";"}, "find", kInline, true},
      {host("git"), {"-c", "alias.x=!" + touch_marker, "x"}, "git", kInline, true},
      {host("git"), {"-C", dir.str(), "clean", "-fdx"}, "git", kGit, true},
      // The ordinary programs: links to them, script files, values of switches, plain git.
      {cmdx, {"hi"}, "", "", true, "hi\n"},
      {list, {dir.str()}, "", "", true},
      {snake, {"script.py"}, "", "", true, "script.py\n"},
      {snake, {"-C", "print(1)"}, "", "", true, "-C print(1)\n"},
      {host("perl"), {script}, "", "", true, "ok\n"},
      {host("perl"), {"-Ic", "-w", script}, "", "", true, "ok\n"},
      {host("awk"), {"-f", program, input}, "", "", true, "2\n"},
      {host("find"), {dir.str(), "-name", "script.pl"}, "", "", true, script + "\n"},
      {host("git"), {"--version"}, "", "", true},
      {host("git"), {}, "", "", true},
      {host("git"), {"push", "origin", "main"}, "", ""},
      {host("git"), {"reset", "--soft"}, "", ""},
      {host("ls"), {"-la"}, "", ""},
      {"/usr/bin/node", {}, "", ""},
      {"/opt/tools/robocopy", {"a", "b", "/E"}, "", ""},
      {"/opt/tools/format-x", {}, "", ""},
      {"/opt/tools/xcmd", {}, "", ""},
  };
  for (const std::string name :
       {"setsid", "nice",    "nohup",   "stdbuf", "ionice", "taskset", "chrt",   "flock",
        "xargs",  "watch",   "script",  "sudo",   "su",     "doas",    "pkexec", "runuser",
        "chroot", "unshare", "nsenter", "strace", "ltrace", "gdb"}) {
    rows.push_back({"/usr/bin/" + name, {"sh", "-c", "id"}, name, kShell});
  }

  for (const Row& row : rows) {
    const std::string shown = row.program + (row.args.empty() ? "" : " " + row.args.front());
    const std::optional<std::string> expected =
        row.stem.empty() ? std::nullopt : std::optional(refusal_of(row.stem, row.reason));
    EXPECT_EQ(programs::guard_any_program(row.program, row.args), expected) << shown;
    if (!row.through_program_run) continue;
    const CallOutcome outcome = program_run(row.program, row.args);
    if (expected) {
      EXPECT_EQ(outcome ? std::string() : outcome.error(), *expected) << shown;
      continue;
    }
    ASSERT_TRUE(outcome) << shown << ": " << outcome.error();
    EXPECT_TRUE(outcome->at("exit_code").is_number_integer()) << shown;
    if (row.printed) {
      EXPECT_EQ(outcome->at("stdout"), *row.printed) << shown;
    }
  }
  EXPECT_FALSE(fs::exists(marker)) << "a refused command ran";
}

}  // namespace
}  // namespace orvanta::agent
