#include "approvals/state_changes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "platform/path_text.hpp"
#include "programs/program_resolution.hpp"
#include "state/state_json.hpp"
#include "testing/log_capture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::approvals {

using programs::approval_matches;
using programs::explain_missing_program;
using programs::ProgramTool;
using programs::ToolArg;
using skills::same_skill_files;
using skills::SkillListing;
using state::AgentName;
using state::Approved;
using state::ApprovedSkill;
using state::ArgPart;
using state::Folder;
using state::Link;
using state::Mode;
using state::PlacedSkill;
using state::same_state;
using state::State;
using state::state_from_json;
using state::state_to_json;
using state::SyncedFile;

namespace {

namespace fs = std::filesystem;
using json::Json;

const std::string kIdA(64, 'a');
const std::string kIdB(64, 'b');

Json program_offer(const std::string& name, const std::string& command = "tool", Json args = Json::array()) {
  return Json{{"name", name}, {"description", "Runs " + name}, {"command", command}, {"args", args}};
}

Json skill_offer(const std::string& name, const std::string& id = kIdA) {
  return Json{{"name", name}, {"files", Json::array({Json{{"path", "SKILL.md"}, {"id", id}, {"size", 10}}})}};
}

Approved approval(const std::string& name, const std::string& command = "tool") {
  return Approved{name, command, {}, "/usr/bin/" + command};
}

ApprovedSkill approved_skill(const std::string& name, const std::string& id = kIdA) {
  return ApprovedSkill{
      name, {{"SKILL.md", id, 10}}, {{"run", "python run.py", "", "/usr/bin/python3", false}}};
}

template <typename T>
std::vector<std::string> names_of(const std::vector<T>& list) {
  std::vector<std::string> names;
  for (const auto& entry : list) names.push_back(entry.name);
  return names;
}

// An array nested `depth` levels deep: depth 1 is [], depth 2 is [[]], and so on.
Json nested_array(int depth) {
  Json value = Json::array();
  for (int level = 1; level < depth; ++level) value = Json::array({std::move(value)});
  return value;
}

State full_state() {
  State state;
  state.cloud_url = "https://cloud.example";
  state.link =
      Link{"link-1", "https://cloud.example", "PC", std::nullopt, std::nullopt, AgentName{"agent", "Agent"}};
  state.paused = true;
  state.programs = {program_offer("grep")};
  state.approved = {approval("grep")};
  state.skills = {skill_offer("tools")};
  state.approved_skills = {approved_skill("tools")};
  state.placed_skills = {PlacedSkill{"tools", {{"SKILL.md", kIdA, 10}}}};
  state.folders = {Folder{"f1", "Docs", "/home/docs", Mode::Write, ""}};
  state.any_program = state.screen_control = state.dev_access = state.android_dev = true;
  return state;
}

TEST(ForgetLink, EmptiesEverythingButTheCloudAddressAndPause) {
  State state = full_state();
  forget_link(state);
  State expected;
  expected.cloud_url = "https://cloud.example";
  expected.paused = true;
  EXPECT_TRUE(same_state(state, expected));
}

TEST(SetPrograms, KeepsTheFirst20EntriesAndDropsApprovalsWithoutAValidOffer) {
  State state;
  std::vector<Json> offers;
  for (int i = 0; i < 25; ++i) offers.push_back(program_offer("tool" + std::to_string(i)));
  offers[3] = Json("not a tool");
  state.approved = {approval("tool1"), approval("tool22"), approval("tool3"), approval("gone"),
                    approval("tool19", "changed-command")};
  set_programs(state, offers);

  ASSERT_EQ(state.programs.size(), 20u);
  EXPECT_EQ(state.programs[3], Json("not a tool"));  // kept as received
  EXPECT_EQ(state.programs[19]["name"], "tool19");
  // An approval stays while its name is offered validly, whatever the offer's command now is.
  EXPECT_EQ(names_of(state.approved), (std::vector<std::string>{"tool1", "tool19"}));
}

TEST(SetPrograms, AnEmptyListDropsEveryOfferAndApproval) {
  State state = full_state();
  set_programs(state, {});
  EXPECT_TRUE(state.programs.empty());
  EXPECT_TRUE(state.approved.empty());
  set_skills(state, {});
  EXPECT_TRUE(state.skills.empty());
  EXPECT_TRUE(state.approved_skills.empty());
  EXPECT_EQ(names_of(state.placed_skills), (std::vector<std::string>{"tools"}));
}

TEST(SetPrograms, ARepeatedNameStillKeepsItsApproval) {
  State state;
  state.approved = {approval("grep")};
  set_programs(state, {program_offer("grep", "a"), program_offer("grep", "b")});
  EXPECT_EQ(state.programs.size(), 2u);
  EXPECT_EQ(names_of(state.approved), (std::vector<std::string>{"grep"}));
}

TEST(SetSkills, KeepsTheFirst50AndDropsApprovalsOfUnreadableOrMissingOffers) {
  testing::LogCapture log;
  State state;
  std::vector<Json> offers;
  for (int i = 0; i < 55; ++i) offers.push_back(skill_offer("s" + std::to_string(i)));
  offers[1] = skill_offer("s1", "not-an-id");  // unreadable, no other offer of that name
  offers[2] = skill_offer("s2", "not-an-id");  // unreadable, but a readable one follows
  offers[5] = skill_offer("s2");
  state.approved_skills = {approved_skill("s0"), approved_skill("s1"), approved_skill("s2"),
                           approved_skill("s52")};
  state.placed_skills = {PlacedSkill{"s52", {}}, PlacedSkill{"s1", {}}};
  set_skills(state, offers);

  EXPECT_EQ(state.skills.size(), 50u);
  EXPECT_EQ(state.skills[1], offers[1]);  // kept as received
  EXPECT_EQ(names_of(state.approved_skills), (std::vector<std::string>{"s0", "s2"}));
  EXPECT_EQ(names_of(state.placed_skills), (std::vector<std::string>{"s52", "s1"}));
  EXPECT_EQ(log.events("skill_unreadable").size(), 2u);
}

TEST(SetOffers, LeavesOutEntriesTooDeepForStateJsonButCountsThem) {
  testing::LogCapture log;
  State state;
  std::vector<Json> programs = {nested_array(kMaxOfferDepth), nested_array(kMaxOfferDepth + 1)};
  std::vector<Json> skills = programs;
  for (int i = 0; i < 20; ++i) programs.push_back(program_offer("tool" + std::to_string(i)));
  for (int i = 0; i < 50; ++i) skills.push_back(skill_offer("s" + std::to_string(i)));
  set_programs(state, programs);
  set_skills(state, skills);

  ASSERT_EQ(state.programs.size(), 19u);  // 20 read, the too-deep one left out
  EXPECT_EQ(json::depth(state.programs[0]), kMaxOfferDepth);
  EXPECT_EQ(state.programs.back()["name"], "tool17");
  ASSERT_EQ(state.skills.size(), 49u);
  EXPECT_EQ(state.skills.back()["name"], "s47");

  // The deepest offers kept still read back from state.json.
  auto text = state_to_json(state);
  ASSERT_TRUE(text.ok()) << text.error();
  auto read = state_from_json(*text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_TRUE(same_state(*read, state));

  // One level more in either list would not.
  state.programs.push_back(nested_array(kMaxOfferDepth + 1));
  auto too_deep = state_to_json(state);
  ASSERT_TRUE(too_deep.ok());
  EXPECT_FALSE(state_from_json(*too_deep).ok());
}

// What resolution appends to a word to find its program file on this system.
#ifdef _WIN32
constexpr std::string_view kProgramSuffix = ".exe";
#else
constexpr std::string_view kProgramSuffix = "";
#endif

class ApproveProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(platform::path_from_utf8(dir_.at("bin")));
    install("mytool");
    search_path_ = dir_.at("bin");
  }

  // A program file as this system runs one: on POSIX a copy of a real program (an execute bit, no
  // "#!"), on Windows any file whose name ends in ".exe".
  void install(const std::string& name) {
    const fs::path target = platform::path_from_utf8(program_file(name));
#ifdef _WIN32
    dir_.write("bin/" + name + std::string(kProgramSuffix), "MZ");
#else
    fs::copy_file("/bin/true", target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all);
#endif
  }

  std::string program_file(const std::string& name) const {
    return dir_.at("bin/" + name) + std::string(kProgramSuffix);
  }

  testing::TempDir dir_;
  std::optional<std::string> search_path_;
};

TEST_F(ApproveProgram, RecordsTheFirstOfferOfTheNameWithItsProgramFile) {
  State state;
  const Json args =
      Json::array({Json{{"value", "-x"}}, Json{{"param", "file"}, {"description", "The file to use"}}});
  state.programs = {program_offer("other"), program_offer("grep", "mytool", args),
                    program_offer("grep", "elsewhere")};
  state.approved = {approval("grep", "old"), approval("keep"), approval("grep", "older")};

  ASSERT_TRUE(approve_program(state, "grep", search_path_).ok());
  EXPECT_EQ(names_of(state.approved), (std::vector<std::string>{"keep", "grep"}));
  const Approved& approved = state.approved.back();
  EXPECT_EQ(approved.command, "mytool");
  ASSERT_EQ(approved.args.size(), 2u);
  EXPECT_EQ(approved.args[0].kind, ArgPart::Kind::Value);
  EXPECT_EQ(approved.args[0].text, "-x");
  EXPECT_EQ(approved.args[1].kind, ArgPart::Kind::Param);
  EXPECT_EQ(approved.args[1].text, "file");
  EXPECT_TRUE(fs::equivalent(platform::path_from_utf8(approved.path),
                             platform::path_from_utf8(program_file("mytool"))))
      << approved.path;
}

TEST_F(ApproveProgram, RefusesANameThatIsNotOffered) {
  State state;
  state.programs = {program_offer("grep", "mytool"), Json{{"name", "Bad"}}};
  state.approved = {approval("grep")};
  const State before = state;
  for (const std::string name : {"nope", "Grep", "Bad"}) {
    auto result = approve_program(state, name, search_path_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "There is no program '" + name + "' to allow.");
    EXPECT_TRUE(same_state(state, before));
  }
}

TEST_F(ApproveProgram, RefusesACommandThatIsNotFoundAndKeepsTheOlderApproval) {
  State state;
  state.programs = {program_offer("grep", "missing-tool")};
  state.approved = {approval("grep")};
  const State before = state;
  auto result = approve_program(state, "grep", search_path_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "There is no program 'missing-tool' on this PC.");
  EXPECT_EQ(result.error(), explain_missing_program("missing-tool", search_path_));
  EXPECT_TRUE(same_state(state, before));

  // Once the program is there, the approval is replaced.
  install("missing-tool");
  ASSERT_TRUE(approve_program(state, "grep", search_path_).ok());
  ASSERT_EQ(state.approved.size(), 1u);
  EXPECT_EQ(state.approved[0].command, "missing-tool");
}

TEST_F(ApproveProgram, FindsAnAbsoluteCommandWithoutASearchPath) {
  State state;
  state.programs = {program_offer("grep", dir_.at("bin/mytool"))};
  ASSERT_TRUE(approve_program(state, "grep", std::nullopt).ok());
  EXPECT_TRUE(fs::equivalent(platform::path_from_utf8(state.approved.at(0).path),
                             platform::path_from_utf8(program_file("mytool"))));

  state.programs = {program_offer("grep", "mytool")};
  EXPECT_FALSE(approve_program(state, "grep", std::nullopt).ok());
}

TEST(ApproveSkill, MovesTheSkillToTheEndOfBothListsOnce) {
  State state;
  state.approved_skills = {approved_skill("tools"), approved_skill("other"), approved_skill("tools")};
  state.placed_skills = {PlacedSkill{"tools", {}}, PlacedSkill{"other", {}}};
  approve_skill(state, approved_skill("tools", kIdB));
  approve_skill(state, approved_skill("tools", kIdB));

  EXPECT_EQ(names_of(state.approved_skills), (std::vector<std::string>{"other", "tools"}));
  EXPECT_EQ(names_of(state.placed_skills), (std::vector<std::string>{"other", "tools"}));
  EXPECT_EQ(state.approved_skills.back().files.at(0).id, kIdB);
  EXPECT_EQ(state.placed_skills.back().files.at(0).id, kIdB);
  EXPECT_EQ(state.approved_skills.back().scripts.size(), 1u);
}

TEST(RecordPlacedSkill, PlacesTheSkillAndDropsItsApproval) {
  State state;
  state.approved_skills = {approved_skill("tools"), approved_skill("other")};
  state.placed_skills = {PlacedSkill{"tools", {}}, PlacedSkill{"other", {}}};
  record_placed_skill(state, "tools", {{"SKILL.md", kIdB, 4}});

  EXPECT_EQ(names_of(state.approved_skills), (std::vector<std::string>{"other"}));
  EXPECT_EQ(names_of(state.placed_skills), (std::vector<std::string>{"other", "tools"}));
  EXPECT_EQ(state.placed_skills.back().files.at(0).id, kIdB);
}

TEST(ApprovalMatches, ComparesNameCommandAndArgumentParts) {
  const ProgramTool offered{"grep",
                            "Search",
                            "grep",
                            {{ToolArg::Kind::Literal, "-n", ""}, {ToolArg::Kind::Blank, "pattern", "What"}}};
  const Approved approved{
      "grep", "grep", {{ArgPart::Kind::Value, "-n"}, {ArgPart::Kind::Param, "pattern"}}, "/usr/bin/grep"};
  ASSERT_TRUE(approval_matches(approved, offered));

  struct Case {
    const char* what;
    void (*change)(ProgramTool&);
    bool matches;
  };
  const std::vector<Case> cases = {
      {"tool description", [](ProgramTool& t) { t.description = "Other"; }, true},
      {"blank description", [](ProgramTool& t) { t.args[1].description = "Other"; }, true},
      {"name", [](ProgramTool& t) { t.name = "grep2"; }, false},
      {"command", [](ProgramTool& t) { t.command = "egrep"; }, false},
      {"literal text", [](ProgramTool& t) { t.args[0].text = "-c"; }, false},
      {"blank name", [](ProgramTool& t) { t.args[1].text = "pat"; }, false},
      {"kind", [](ProgramTool& t) { t.args[0].kind = ToolArg::Kind::Blank; }, false},
      {"extra part",
       [](ProgramTool& t) {
         t.args.push_back({ToolArg::Kind::Literal, "x", ""});
       },
       false},
      {"missing part", [](ProgramTool& t) { t.args.pop_back(); }, false},
      {"order", [](ProgramTool& t) { std::swap(t.args[0], t.args[1]); }, false},
  };
  for (const auto& c : cases) {
    ProgramTool tool = offered;
    c.change(tool);
    EXPECT_EQ(approval_matches(approved, tool), c.matches) << c.what;
  }
  Approved elsewhere = approved;
  elsewhere.path = "/somewhere/else";
  EXPECT_TRUE(approval_matches(elsewhere, offered));
}

TEST(SameSkillFiles, ComparesNamesAndPathIdPairsInAnyOrder) {
  const SkillListing listing{"tools", {{"SKILL.md", kIdA, 10}, {"a/x.md", kIdB, 20}}};
  struct Case {
    const char* what;
    std::string name;
    std::vector<SyncedFile> files;
    bool same;
  };
  const std::vector<Case> cases = {
      {"as listed", "tools", {{"SKILL.md", kIdA, 10}, {"a/x.md", kIdB, 20}}, true},
      {"order and sizes", "tools", {{"a/x.md", kIdB, 1}, {"SKILL.md", kIdA, 2}}, true},
      {"other name", "Tools", {{"SKILL.md", kIdA, 10}, {"a/x.md", kIdB, 20}}, false},
      {"changed id", "tools", {{"SKILL.md", kIdA, 10}, {"a/x.md", kIdA, 20}}, false},
      {"file removed", "tools", {{"SKILL.md", kIdA, 10}}, false},
      {"file added", "tools", {{"SKILL.md", kIdA, 10}, {"a/x.md", kIdB, 20}, {"b", kIdB, 1}}, false},
      {"path case", "tools", {{"skill.md", kIdA, 10}, {"a/x.md", kIdB, 20}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_skill_files(ApprovedSkill{c.name, c.files, {}}, listing), c.same) << c.what;
    EXPECT_EQ(same_skill_files(PlacedSkill{c.name, c.files}, listing), c.same) << c.what;
  }
}

TEST(UnixNow, IsTheSystemClockInWholeSeconds) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  using std::chrono::system_clock;
  const auto before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  const std::uint64_t now = unix_now();
  const auto after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_GE(now, static_cast<std::uint64_t>(before));
  EXPECT_LE(now, static_cast<std::uint64_t>(after));
}

TEST(ListRemovals, RemoveEveryExactMatchAndKeepTheRestInOrder) {
  State state;
  state.folders = {Folder{"a", "A", "/a", Mode::Read, ""}, Folder{"b", "B", "/b", Mode::Read, ""},
                   Folder{"a", "A2", "/a2", Mode::Read, ""}, Folder{"A", "A3", "/a3", Mode::Read, ""}};
  remove_folder_entry(state, "a");
  EXPECT_EQ(names_of(state.folders), (std::vector<std::string>{"B", "A3"}));

  state.approved = {approval("x"), approval("y"), approval("x"), approval("X")};
  remove_approved_program(state, "x");
  EXPECT_EQ(names_of(state.approved), (std::vector<std::string>{"y", "X"}));

  state.approved_skills = {approved_skill("s"), approved_skill("t"), approved_skill("s")};
  remove_approved_skill(state, "s");
  EXPECT_EQ(names_of(state.approved_skills), (std::vector<std::string>{"t"}));

  state.placed_skills = {PlacedSkill{"s", {}}, PlacedSkill{"s", {}}, PlacedSkill{"u", {}}};
  remove_placed_skill(state, "s");
  EXPECT_EQ(names_of(state.placed_skills), (std::vector<std::string>{"u"}));
  remove_placed_skill(state, "none");
  EXPECT_EQ(names_of(state.placed_skills), (std::vector<std::string>{"u"}));
}

TEST(ListRemovals, KeepOnlyTheOfferedNames) {
  State state;
  state.approved = {approval("a"), approval("b"), approval("A"), approval("c"), approval("a")};
  keep_offered_programs(state, {"a", "c", "z"});
  EXPECT_EQ(names_of(state.approved), (std::vector<std::string>{"a", "c", "a"}));

  state.approved_skills = {approved_skill("s"), approved_skill("t"), approved_skill("S")};
  keep_offered_skills(state, {"t", "S"});
  EXPECT_EQ(names_of(state.approved_skills), (std::vector<std::string>{"t", "S"}));
  keep_offered_skills(state, {});
  EXPECT_TRUE(state.approved_skills.empty());
}

}  // namespace
}  // namespace orvanta::approvals
