#include "agent/skill_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "agent/approvals_ops.hpp"
#include "agent/call_gates.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "agent/tests/host_programs.hpp"
#include "agent/tests/skill_sync_test_support.hpp"
#include "approvals/state_changes.hpp"
#include "platform/path_text.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::ApprovedScript;
using state::ApprovedSkill;
using state::snapshot_state;
using state::State;
using state::SyncedFile;
using state::update_state;

namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::skill_md;

// The programs of the scripts and what they write. POSIX: echo and pwd. Windows: the stand-in
// program, the one program on the search path there, writes its arguments as a JSON line and its
// working folder.
#ifdef _WIN32
const std::string kTool = "bin/tool.exe";
const std::string kSay = "sleep args hello";
const std::string kOwn = kTool + " args 'from the skill'";
const std::string kWhere = "sleep cwd";
const std::string kSaid = R"(["hello","world","5","{\"a\":1}"])"
                          "\n";
const std::string kOwnSaid = R"(["from the skill"])"
                             "\n";
const std::string kRun = kTool + " args hi";
const std::string kRunSaid = R"(["hi","there"])"
                             "\n";
const std::string kNap = "sleep sleep 5000";
#else
const std::string kTool = "bin/tool";
const std::string kSay = "echo hello";
const std::string kOwn = kTool + " 'from the skill'";
const std::string kWhere = "pwd";
const std::string kSaid = "hello world 5 {\"a\":1}\n";
const std::string kOwnSaid = "from the skill\n";
const std::string kRun = kTool + " hi";
const std::string kRunSaid = "hi there\n";
const std::string kNap = "sleep 5";
#endif

TEST(SkillRunEndToEnd, RunsTheAllowedScriptsInTheSkillsFolder) {
  testing::SkillCloud skills;
  skills.set_offers({skills.offer(
      "tools", {{"SKILL.md", skill_md("tools", {{"say", kSay}, {"own", kOwn}, {"where", kWhere}})},
                {kTool, testing::bytes_of_file(testing::program_file("/bin/echo"))}})});
  ASSERT_TRUE(skills.harness().run(allow_skill(skills.agent, "tools")));
  testing::LogCapture log;

  const auto run = [&](const std::string& script, Json args) {
    const Json call{{"skill", "tools"}, {"script", script}, {"args", std::move(args)}};
    return skills.harness().run(run_skill_call(*skills.agent, call));
  };
  const Result<Json> said = run("say", Json::array({"world", 5, Json{{"a", 1}}}));
  ASSERT_TRUE(said) << said.error();
  EXPECT_EQ(*said, (Json{{"exit_code", 0}, {"stdout", kSaid}, {"stderr", ""}}));

  const Result<Json> own = run("own", nullptr);
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ((*own)["stdout"], kOwnSaid);

  const Result<Json> where = run("where", Json::array());
  ASSERT_TRUE(where) << where.error();
  EXPECT_EQ(
      (*where)["stdout"],
      platform::utf8_from_path(fs::canonical(platform::path_from_utf8(skills.skill_folder("tools")))) + "\n");

  const auto started = log.events("script_started");
  ASSERT_EQ(started.size(), 3u);
  EXPECT_NE(started[0].find("skill=tools script=say"), std::string::npos) << started[0];
}

class SkillRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = harness.state_dir().at("skills/tools");
    fs::create_directories(platform::path_from_utf8(folder + "/bin"));
    tool = folder + "/" + kTool;
    copy_tool();
    const SyncedFile md{"SKILL.md", std::string(64, 'a'), 3};
    update_state(agent->store, [&](State& s) {
      s.skills = {Json{{"name", "tools"},
                       {"files", Json::array({Json{{"path", md.path}, {"id", md.id}, {"size", 3}}})}}};
      s.approved_skills = {
          ApprovedSkill{"tools",
                        {md},
                        {ApprovedScript{"run", kRun, "", tool, true},
                         ApprovedScript{"nap", kNap, "", testing::program_file("/bin/sleep"), false}}}};
    });
  }

  Result<Json> call(Json args) { return harness.run(run_skill_call(*agent, args)); }
  void copy_tool() const {
    fs::copy_file(platform::path_from_utf8(testing::program_file("/bin/echo")),
                  platform::path_from_utf8(tool));
  }

  testing::AgentHarness harness;
  AgentPtr agent = [this] {
    AgentConfig config = harness.config();
    config.program_timeout = std::chrono::seconds(1);
    return harness.make_agent(config);
  }();
  std::string folder;
  std::string tool;  // the script's program in the skill's folder
};

TEST_F(SkillRunTest, RefusalsInTheirOrder) {
  const std::string waiting =
      "The skill 'tools' is waiting for approval on the PC. The person can allow it in Orvanta Agent, on "
      "that PC.";
  const std::string gone_program = "The program of 'run' is no longer where it was (" + tool +
                                   "). The person can allow the skill 'tools' again in Orvanta Agent.";
  struct Case {
    std::string what;
    std::function<void(State&)> change;
    std::function<void()> on_disk;
    Json args;
    std::string sentence;
  };
  const Json run_call{{"skill", "tools"}, {"script", "run"}};
  const std::vector<Case> cases = {
      {"paused", [](State& s) { s.paused = true; }, [] {}, Json{{"skill", "nobody"}},
       std::string(kPausedSentence)},
      {"no such skill", [](State&) {}, [] {}, Json{{"skill", "nobody"}, {"script", "run"}},
       "This agent has no skill 'nobody'."},
      {"arguments of the wrong type read as empty", [](State&) {}, [] {}, Json{{"skill", 5}},
       "This agent has no skill ''."},
      {"not approved", [](State& s) { s.approved_skills.clear(); }, [] {}, run_call, waiting},
      {"the offer changed since", [](State& s) { s.skills[0]["files"][0]["id"] = std::string(64, 'b'); },
       [] {}, run_call, waiting},
      {"no such script", [](State&) {}, [] {}, Json{{"skill", "tools"}, {"script", "Run"}},
       "The skill 'tools' has no script 'Run'."},
      {"an object as args", [](State&) {}, [] {},
       Json{{"skill", "tools"}, {"script", "run"}, {"args", Json::object()}},
       "'args' is a list of at most 30 arguments."},
      {"31 args", [](State&) {}, [] {},
       Json{{"skill", "tools"}, {"script", "run"}, {"args", Json(std::vector<int>(31, 1))}},
       "'args' is a list of at most 30 arguments."},
      {"the program was deleted", [](State&) {}, [&] { fs::remove(platform::path_from_utf8(tool)); },
       run_call, gone_program},
  };
  testing::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const State before = snapshot_state(agent->store);
    update_state(agent->store, c.change);
    c.on_disk();
    const Result<Json> outcome = call(c.args);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), c.sentence);
    update_state(agent->store, [&](State& s) { s = before; });
    if (!fs::is_regular_file(fs::symlink_status(platform::path_from_utf8(tool)))) copy_tool();
  }
  EXPECT_TRUE(log.events("script_started").empty());

  // With everything in place the same call runs.
  const Result<Json> ran =
      call(Json{{"skill", "tools"}, {"script", "run"}, {"args", Json::array({"there"})}});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ((*ran)["stdout"], kRunSaid);
}

TEST_F(SkillRunTest, AScriptThatRunsTooLongIsStoppedAndNamed) {
  const Result<Json> outcome = call(Json{{"skill", "tools"}, {"script", "nap"}});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "'nap' did not finish within 1 seconds and was stopped.");
}

TEST_F(SkillRunTest, AProgramThatCannotBeStartedNamesTheCommand) {
  const std::string not_runnable = harness.state_dir().write("plain-file", "not a program");
  update_state(agent->store, [&](State& s) {
    s.approved_skills[0].scripts.push_back(ApprovedScript{"odd", "plain-file --x", "", not_runnable, false});
  });
  const Result<Json> outcome = call(Json{{"skill", "tools"}, {"script", "odd"}});
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("'plain-file --x' could not be started: ")) << outcome.error();
}

}  // namespace
}  // namespace orvanta::agent
