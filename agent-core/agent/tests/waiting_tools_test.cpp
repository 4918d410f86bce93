#include "agent/waiting_tools.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testing/log_capture.hpp"

namespace orvanta::agent {

using programs::ProgramTool;
using programs::ToolArg;
using state::Approved;
using state::ApprovedSkill;
using state::ArgPart;
using state::State;

namespace {

using json::Json;

const std::string kIdA(64, 'a');
const std::string kIdB(64, 'b');
const std::string kIdC(64, 'c');

Json grep_offer(const std::string& command = "grep", const std::string& blank_description = "What",
                const std::string& description = "Search") {
  return Json{{"name", "grep"},
              {"description", description},
              {"command", command},
              {"args", Json::array({Json{{"value", "-n"}},
                                    Json{{"param", "pattern"}, {"description", blank_description}}})}};
}

Approved grep_approval(const std::string& path = "/usr/bin/grep") {
  return Approved{"grep", "grep", {{ArgPart::Kind::Value, "-n"}, {ArgPart::Kind::Param, "pattern"}}, path};
}

Json skill_offer(const std::string& name, const std::string& guide_id = kIdB) {
  return Json{{"name", name},
              {"files", Json::array({Json{{"path", "b/guide.md"}, {"id", guide_id}, {"size", 7}},
                                     Json{{"path", "SKILL.md"}, {"id", kIdA}, {"size", 3}}})}};
}

ApprovedSkill skill_approval(const std::string& name) {
  return ApprovedSkill{name, {{"SKILL.md", kIdA, 99}, {"b/guide.md", kIdB, 1}}, {}};
}

std::string skill_key(const std::string& name, const std::string& guide_id = kIdB) {
  return R"(["skill",")" + name + R"(",[["SKILL.md",")" + kIdA + R"("],["b/guide.md",")" + guide_id +
         R"("]]])";
}

const std::string kGrepKey = R"(["grep","grep",[{"value":"-n"},{"param":"pattern"}]])";

TEST(ProgramToolKey, IsTheCompactJsonOfNameCommandAndParts) {
  const ProgramTool grep{"grep",
                         "Search",
                         "grep",
                         {{ToolArg::Kind::Literal, "-n", ""}, {ToolArg::Kind::Blank, "pattern", "What"}}};
  EXPECT_EQ(program_tool_key(grep), kGrepKey);
  EXPECT_EQ(json::compact(param_entries_json(grep)), R"([{"value":"-n"},{"param":"pattern"}])");

  const ProgramTool bare{"ls", "List", "/bin/ls", {}};
  EXPECT_EQ(program_tool_key(bare), R"(["ls","/bin/ls",[]])");

  const ProgramTool quoted{
      "t", "d", "C:\\Tools\\t \"x\".exe", {{ToolArg::Kind::Literal, "a\tb\xc3\xa9", ""}}};
  EXPECT_EQ(program_tool_key(quoted), R"(["t","C:\\Tools\\t \"x\".exe",[{"value":"a\tb)"
                                      "\xc3\xa9"
                                      R"("}]])");
}

TEST(WaitingToolKeys, HoldsTheOffersNotApprovedAsOffered) {
  struct Case {
    const char* what;
    std::vector<Json> programs;
    std::vector<Approved> approved;
    std::set<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"not approved", {grep_offer()}, {}, {kGrepKey}},
      {"approved as offered", {grep_offer()}, {grep_approval()}, {}},
      {"approved, program file deleted", {grep_offer()}, {grep_approval("/nowhere/grep")}, {}},
      {"command changed after approval",
       {grep_offer("egrep")},
       {grep_approval()},
       {R"(["grep","egrep",[{"value":"-n"},{"param":"pattern"}]])"}},
      {"only descriptions changed", {grep_offer("grep", "Other", "Other")}, {grep_approval()}, {}},
      {"invalid offer", {Json{{"name", "Grep"}}}, {}, {}},
  };
  for (const auto& c : cases) {
    State state;
    state.programs = c.programs;
    state.approved = c.approved;
    EXPECT_EQ(waiting_tool_keys(state), c.keys) << c.what;
  }
}

TEST(WaitingToolKeys, MatchesOnlyTheFirstApprovalOfAName) {
  State state;
  state.programs = {grep_offer()};
  Approved stale = grep_approval();
  stale.command = "old-grep";
  state.approved = {stale, grep_approval()};
  EXPECT_EQ(waiting_tool_keys(state), (std::set<std::string>{kGrepKey}));

  state.approved = {grep_approval(), stale};
  EXPECT_TRUE(waiting_tool_keys(state).empty());
}

TEST(WaitingToolKeys, NamesASkillByItsSortedPathsAndIds) {
  State state;
  state.skills = {skill_offer("first"), skill_offer("second")};
  state.approved_skills = {skill_approval("second")};
  EXPECT_EQ(waiting_tool_keys(state), (std::set<std::string>{skill_key("first")}));
}

TEST(WaitingToolKeys, ASkillWhoseFilesChangeGetsANewKeyEachTime) {
  State state;
  state.skills = {skill_offer("tools")};
  state.approved_skills = {skill_approval("tools")};
  EXPECT_TRUE(waiting_tool_keys(state).empty());

  state.skills = {skill_offer("tools", kIdC)};
  EXPECT_EQ(waiting_tool_keys(state), (std::set<std::string>{skill_key("tools", kIdC)}));

  state.skills = {skill_offer("tools", kIdA)};
  EXPECT_EQ(waiting_tool_keys(state), (std::set<std::string>{skill_key("tools", kIdA)}));
}

TEST(WaitingToolKeys, CollectsProgramsAndSkillsTogether) {
  testing::LogCapture log;  // the unreadable skill offer is logged
  State state;
  state.programs = {grep_offer(), Json{{"name", "ls"}, {"description", "List"}, {"command", "ls"}}};
  state.approved = {grep_approval()};
  state.skills = {skill_offer("tools"), Json{{"name", "Bad"}}};
  EXPECT_EQ(waiting_tool_keys(state), (std::set<std::string>{R"(["ls","ls",[]])", skill_key("tools")}));
}

}  // namespace
}  // namespace orvanta::agent
