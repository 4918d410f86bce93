/*
 * Checks what the agent reports about itself to the cloud, and when an approved script may still
 * be used. The status tests fill a State with matching or differing offers and approvals, then
 * compare the approved names or the JSON built from that state. One test goes through a live agent
 * to show that the store is read on each call. The script tests lay out real files in a temporary
 * folder and ask script_still_valid about them.
 */
#include "agent/cloud_status.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agent/agent.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::agent {

using state::Approved;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::ArgPart;
using state::Folder;
using state::Mode;
using state::State;
using state::update_state;

namespace {

namespace fs = std::filesystem;
using json::Json;

const std::string kIdA(64, 'a');
// Same length as kIdA, so a skill offered with it differs from its approval in the content of the
// id alone.
const std::string kIdB(64, 'b');

// By default this matches program_approval for the same name: a fixed "-n" and a parameter called
// pattern. The descriptions have no counterpart in the approval, so changing one cannot undo it.
Json program_offer(const std::string& name, const std::string& command = "grep",
                   const std::string& description = "Search") {
  return Json{
      {"name", name},
      {"description", description},
      {"command", command},
      {"args", Json::array({Json{{"value", "-n"}}, Json{{"param", "pattern"}, {"description", "What"}}})}};
}

// The default path names a file that does not exist. Approved names are still listed, since they
// compare the offer with the approval and do not look at the disk.
Approved program_approval(const std::string& name, const std::string& command = "grep",
                          const std::string& path = "/no/such/grep") {
  return Approved{name, command, {{ArgPart::Kind::Value, "-n"}, {ArgPart::Kind::Param, "pattern"}}, path};
}

// Offers one file whose path, id and size equal those in skill_approval, unless another id is
// given.
Json skill_offer(const std::string& name, const std::string& id = kIdA) {
  return Json{{"name", name}, {"files", Json::array({Json{{"path", "SKILL.md"}, {"id", id}, {"size", 3}}})}};
}

ApprovedSkill skill_approval(const std::string& name) {
  return ApprovedSkill{name, {{"SKILL.md", kIdA, 3}}, {}};
}

struct StatusCase {
  std::string what;
  // Fills a fresh State; the two lists below are the names expected from it.
  std::function<void(State&)> arrange;
  std::vector<std::string> approved;
  std::vector<std::string> approved_skills;
};

TEST(ApprovedNames, ListTheOffersApprovedAsOffered) {
  // A name is listed when the offer still equals what was approved. After approval of grep, an
  // offer of the same name that now runs rg is left out, and so is a skill whose file id went from
  // kIdA to kIdB.
  const std::vector<StatusCase> cases = {
      {"nothing offered", [](State&) {}, {}, {}},
      {"approved, program file gone",
       [](State& s) {
         s.programs = {program_offer("grep")};
         s.approved = {program_approval("grep")};
       },
       {"grep"},
       {}},
      {"command changed after approval",
       [](State& s) {
         s.programs = {program_offer("grep", "rg")};
         s.approved = {program_approval("grep")};
       },
       {},
       {}},
      {"only the description changed",
       [](State& s) {
         s.programs = {program_offer("grep", "grep", "Search better")};
         s.approved = {program_approval("grep")};
       },
       {"grep"},
       {}},
      {"the first approval of a name counts",
       [](State& s) {
         s.programs = {program_offer("grep")};
         // The second approval would match the offer, but the first one with that name decides, so
         // nothing is listed.
         s.approved = {program_approval("grep", "rg"), program_approval("grep")};
       },
       {},
       {}},
      {"offer order",
       [](State& s) {
         // The result follows the offers, not the approvals: b_tool comes before a_tool although
         // it was approved later, and c_tool is missing for want of an approval.
         s.programs = {program_offer("b_tool"), program_offer("a_tool"), program_offer("c_tool")};
         s.approved = {program_approval("a_tool"), program_approval("b_tool")};
       },
       {"b_tool", "a_tool"},
       {}},
      {"second of two skills approved",
       [](State& s) {
         s.skills = {skill_offer("first"), skill_offer("second")};
         s.approved_skills = {skill_approval("second")};
       },
       {},
       {"second"}},
      {"a skill whose file id changed",
       [](State& s) {
         s.skills = {skill_offer("first", kIdB)};
         s.approved_skills = {skill_approval("first")};
       },
       {},
       {}},
  };
  for (const StatusCase& c : cases) {
    // Begins empty for each row, so nothing arranged earlier carries over.
    State state;
    c.arrange(state);
    EXPECT_EQ(approved_program_names(state), c.approved) << c.what;
    EXPECT_EQ(approved_skill_names(state), c.approved_skills) << c.what;
  }
}

TEST(CloudStatus, HasEveryKeyInOrderForAnEmptyLink) {
  State state;
  state.link = testing::paired_link();
  AgentConfig config;
  // The spaces are trimmed and the name is cut at the first dot, which leaves "box" in the status.
  config.device_name = " box.local ";
  // Compared as text rather than as JSON values, so that the order of the keys is checked too.
  EXPECT_EQ(
      json::compact(cloud_status_of(state, config)),
      R"({"paused":false,"extension_version":"0.2.0","browser":"box","approved":[],"approved_skills":[],)"
      R"("folders":[],"any_program":false,"screen_control":false,"dev_access":false,"android_dev":false})");
}

TEST(CloudStatus, CarriesTheSwitchesApprovalsAndTheFirstTwentyFolders) {
  State state;
  state.paused = true;
  state.any_program = true;
  state.screen_control = false;
  state.dev_access = true;
  state.android_dev = true;
  // More entries than the status may carry: 25 programs and folders against 20, and 60 skills
  // against 50. Each offer has a matching approval, so only the limits shorten the lists.
  for (int i = 0; i < 25; ++i) {
    const std::string name = "tool_" + std::to_string(i);
    state.programs.push_back(program_offer(name));
    state.approved.push_back(program_approval(name));
    state.folders.push_back(Folder{"f" + std::to_string(i), "F" + std::to_string(i),
                                   "/data/" + std::to_string(i), i % 2 == 0 ? Mode::Read : Mode::Write, "d"});
  }
  for (int i = 0; i < 60; ++i) {
    const std::string name = "skill-" + std::to_string(i);
    state.skills.push_back(skill_offer(name));
    state.approved_skills.push_back(skill_approval(name));
  }
  const Json status = cloud_status_of(state, AgentConfig{});
  EXPECT_EQ(status["paused"], true);
  EXPECT_EQ(status["any_program"], true);
  EXPECT_EQ(status["screen_control"], false);
  EXPECT_EQ(status["dev_access"], true);
  EXPECT_EQ(status["android_dev"], true);
  // A config left at its defaults yields this general name.
  EXPECT_EQ(status["browser"], "PC");
  EXPECT_EQ(status["approved"].size(), 20u);  // the offers themselves are cut at 20
  EXPECT_EQ(status["approved_skills"].size(), 50u);
  // Has to stop the test on a wrong size, as the checks below read entries 1 and 19.
  ASSERT_EQ(status["folders"].size(), 20u);
  // Folder 1 has an odd number and was therefore given Mode::Write, which is reported as "write".
  EXPECT_EQ(
      status["folders"][1],
      (Json{{"id", "f1"}, {"name", "F1"}, {"path", "/data/1"}, {"mode", "write"}, {"description", "d"}}));
  EXPECT_EQ(status["folders"][19]["id"], "f19");
}

TEST(CloudStatus, ReadsTheAgentsCurrentState) {
  testing::AgentHarness harness;
  AgentPtr agent = harness.make_agent();
  EXPECT_EQ(cloud_status(*agent)["browser"], "Test PC");
  // No new agent is made: the next status must already show the change, so it cannot be kept from
  // the first call.
  update_state(agent->store, [](State& state) { state.paused = true; });
  EXPECT_EQ(cloud_status(*agent)["paused"], true);
}

// Sets up one program inside a skill's folder and one outside it, both real files, so that each
// test varies only the path, the flag or the folder.
class ScriptStillValidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skill = dir.at("skills/tool");
    fs::create_directories(platform::path_from_utf8(skill));
    program = dir.write("skills/tool/bin/run", "x");
    outside = dir.write("elsewhere/run", "x");
  }

  // The last argument says whether the program was approved as part of the skill's folder; if so,
  // it must still lie there.
  ApprovedScript script(const std::string& path, bool in_folder) {
    return ApprovedScript{"run", "bin/run", "Runs", path, in_folder};
  }

  testing::TempDir dir;
  std::string skill;
  std::string program;
  std::string outside;
};

TEST_F(ScriptStillValidTest, AcceptsAProgramStillInItsPlace) {
  EXPECT_TRUE(script_still_valid(script(program, true), skill));
  EXPECT_TRUE(script_still_valid(script(outside, false), skill));  // found on the search path
  // The same file as in the line above, refused only because it is meant to be in the folder.
  EXPECT_FALSE(script_still_valid(script(outside, true), skill));
}

TEST_F(ScriptStillValidTest, RefusesAMissingProgramOrFolder) {
  EXPECT_FALSE(script_still_valid(script(dir.at("skills/tool/bin/gone"), true), skill));
  // This path exists, since SetUp wrote bin/run beneath it, so being present is not enough: it
  // must be a file.
  EXPECT_FALSE(script_still_valid(script(dir.at("skills/tool/bin"), true), skill));  // a folder
  // Without the folder rule the program must still exist.
  EXPECT_FALSE(script_still_valid(script(dir.at("gone"), false), skill));
  // The program is there, but the skill folder named here was never created and does not contain
  // it.
  EXPECT_FALSE(script_still_valid(script(program, true), dir.at("skills/other")));
}

TEST_F(ScriptStillValidTest, ComparesWholeComponents) {
  // The path of tool-two begins with the very text of the skill's folder, "skills/tool", so a
  // plain prefix comparison would accept this program by mistake.
  const std::string sibling = dir.write("skills/tool-two/run", "x");
  EXPECT_FALSE(script_still_valid(script(sibling, true), skill));
}

}  // namespace
}  // namespace orvanta::agent
