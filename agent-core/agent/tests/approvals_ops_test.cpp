#include "agent/approvals_ops.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "agent/poll_answers.hpp"
#include "agent/state_lookups.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "agent/tests/host_programs.hpp"
#include "agent/tests/skill_sync_test_support.hpp"
#include "agent/ui_status.hpp"
#include "agent/waiting_tools.hpp"
#include "approvals/state_changes.hpp"
#include "base/digest.hpp"
#include "platform/host_paths.hpp"
#include "platform/path_text.hpp"
#include "programs/program_resolution.hpp"
#include "skills/skill_placement.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using approvals::forget_link;
using programs::resolve_program;
using programs::Standing;
using skills::SkillListing;
using state::ApprovedSkill;
using state::PlacedSkill;
using state::snapshot_state;
using state::State;
using state::SyncedFile;
using state::update_state;

namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::OfferedFile;
using testing::skill_md;
using tools::Endpoint;

const std::string kNotPaired = "This PC is not paired.";

// ---- Program tools and the plain skill operations, without a cloud -----------------------------

const std::string kLister = testing::found_program("ls");
const std::string kEcho = testing::found_program("echo");

Json program_offer(const std::string& name, const std::string& command) {
  return Json{{"name", name}, {"description", "A tool"}, {"command", command}, {"args", Json::array()}};
}

class ApprovalsTest : public ::testing::Test {
 protected:
  void arrange(const std::function<void(State&)>& change) { update_state(agent->store, change); }
  State state() { return snapshot_state(agent->store); }

  testing::AgentHarness harness;
  AgentPtr agent = [this] {
    AgentConfig config = harness.config();
    config.search_path = testing::sleep_search_path();
    return harness.make_agent(config);
  }();
};

TEST_F(ApprovalsTest, AllowProgramRecordsTheResolvedFileOrGivesTheSentence) {
  arrange([](State& s) {
    s.programs = {program_offer("lister", kLister), program_offer("ghost", "no-such-prog-q7")};
  });
  testing::LogCapture log;

  ASSERT_TRUE(allow_program(*agent, "lister"));
  ASSERT_EQ(state().approved.size(), 1u);
  EXPECT_EQ(state().approved[0].path, resolve_program(kLister, testing::sleep_search_path()).value());
  EXPECT_EQ(log.events("program_allowed").size(), 1u);
  EXPECT_TRUE(testing::wake_fired(*agent));

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"ghost", "There is no program 'no-such-prog-q7' on this PC."},
      {"nobody", "There is no program 'nobody' to allow."},
  };
  for (const auto& [name, sentence] : refused) {
    const Status<> allowed = allow_program(*agent, name);
    ASSERT_FALSE(allowed) << name;
    EXPECT_EQ(allowed.error(), sentence);
  }
  EXPECT_EQ(state().approved.size(), 1u);
  EXPECT_EQ(log.events("program_allowed").size(), 1u);
  EXPECT_FALSE(testing::wake_fired(*agent, std::chrono::milliseconds(50)));
}

TEST_F(ApprovalsTest, RevokingStoresTheWaitingKeysAndKeepsThePlacedSkill) {
  const SyncedFile file{"SKILL.md", std::string(64, 'a'), 3};
  arrange([&](State& s) {
    s.programs = {program_offer("lister", kLister)};
    s.skills = {Json{{"name", "tools"},
                     {"files", Json::array({Json{{"path", file.path}, {"id", file.id}, {"size", 3}}})}}};
    s.approved_skills = {ApprovedSkill{"tools", {file}, {}}};
    s.placed_skills = {PlacedSkill{"tools", {file}}};
  });
  ASSERT_TRUE(allow_program(*agent, "lister"));
  ASSERT_TRUE(testing::wake_fired(*agent));
  const fs::path folder = platform::path_from_utf8(skills_dir(*agent)) / "tools";
  fs::create_directories(folder);

  revoke_program(*agent, "lister");
  revoke_skill(*agent, "tools");
  revoke_skill(*agent, "never-approved");

  EXPECT_TRUE(state().approved.empty());
  EXPECT_TRUE(state().approved_skills.empty());
  ASSERT_EQ(state().placed_skills.size(), 1u);
  EXPECT_TRUE(fs::is_directory(folder));
  const std::set<std::string> expected = waiting_tool_keys(state());
  EXPECT_EQ(expected.size(), 2u);
  {
    const auto shared = agent->shared.lock();
    EXPECT_EQ(shared->waiting_keys, expected);
  }
  EXPECT_TRUE(testing::wake_fired(*agent));
}

TEST_F(ApprovalsTest, EnsureSkillFolderOnlyForOfferedOrPlacedSkills) {
  arrange([](State& s) {
    s.skills = {Json{{"name", "offered"}, {"files", Json::array()}}};
    s.placed_skills = {PlacedSkill{"placed", {}}, PlacedSkill{"Upper", {}}, PlacedSkill{"../../etc", {}}};
  });
  for (const std::string name : {"offered", "placed"}) {
    const Result<std::string> folder = ensure_skill_folder(*agent, name);
    ASSERT_TRUE(folder) << name;
    EXPECT_EQ(*folder, platform::host_path_flavor().join(skills_dir(*agent), name));
    EXPECT_TRUE(fs::is_directory(*folder));
  }
  for (const std::string name : {"Upper", "../../etc", "nobody", ""}) {
    const Result<std::string> folder = ensure_skill_folder(*agent, name);
    ASSERT_FALSE(folder) << name;
    EXPECT_EQ(folder.error(), "There is no skill '" + name + "' here.");
  }

  // A file where the folder goes.
  arrange([](State& s) { s.skills.push_back(Json{{"name", "blocked"}, {"files", Json::array()}}); });
  harness.state_dir().write("skills/blocked", "in the way");
  const Result<std::string> blocked = ensure_skill_folder(*agent, "blocked");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("The skill's folder could not be made: ")) << blocked.error();
}

TEST(SkillListingEq, ComparesNameAndEveryFileInOrder) {
  const SkillListing base{"tools",
                          {{"SKILL.md", std::string(64, 'a'), 10}, {"x.md", std::string(64, 'b'), 2}}};
  auto with = [&](const std::function<void(SkillListing&)>& change) {
    SkillListing copy = base;
    change(copy);
    return std::optional<SkillListing>(copy);
  };
  EXPECT_TRUE(skill_listing_eq(base, base));
  EXPECT_FALSE(skill_listing_eq(std::nullopt, base));
  EXPECT_FALSE(skill_listing_eq(with([](SkillListing& l) { l.name = "other"; }), base));
  EXPECT_FALSE(skill_listing_eq(with([](SkillListing& l) { l.files.pop_back(); }), base));
  EXPECT_FALSE(skill_listing_eq(with([](SkillListing& l) { l.files[1].size = 3; }), base));
  EXPECT_FALSE(skill_listing_eq(with([](SkillListing& l) { l.files[1].path = "y.md"; }), base));
  EXPECT_FALSE(skill_listing_eq(with([](SkillListing& l) { l.files[0].id = std::string(64, 'c'); }), base));
}

// ---- Allowing a skill, with its files on the stand-in cloud --------------------------------------

class AllowSkillTest : public ::testing::Test {
 protected:
  Status<> allow(const std::string& name) { return skills.harness().run(allow_skill(skills.agent, name)); }

  // Starts allowing without waiting for the end.
  std::future<std::optional<Status<>>> allow_later(const std::string& name) {
    return boost::asio::co_spawn(skills.agent->executor,
                                 testing::optional_of(allow_skill(skills.agent, name)),
                                 boost::asio::use_future);
  }

  // The offer "tools": its SKILL.md with the given scripts, and one more file.
  Json tools_offer(const std::vector<std::pair<std::string, std::string>>& scripts = {},
                   std::vector<OfferedFile> more = {{"docs/guide.md", "How to use it."}}) {
    more.push_back({"SKILL.md", skill_md("tools", scripts)});
    return skills.offer("tools", more);
  }

  void expect_nothing_recorded() {
    const State state = skills.state();
    EXPECT_TRUE(state.approved_skills.empty());
    EXPECT_TRUE(state.placed_skills.empty());
    EXPECT_FALSE(testing::exists(skills.skill_folder("tools")));
  }

  testing::SkillCloud skills;
};

TEST_F(AllowSkillTest, DownloadsPlacesFindsEveryProgramAndApproves) {
  const std::string tool_bytes = testing::bytes_of_file(testing::program_file("/bin/echo"));
  const std::string tool = "bin/tool" + testing::kProgramEnding;
  const std::string big(5'242'880, 'x');  // exactly the largest a skill file may be
  skills.set_offers(
      {tools_offer({{"say", kEcho + " hello"}, {"own", "./" + tool + " --flag"}},
                   {{tool, tool_bytes}, {"data/big.bin", big}, {"docs/guide.md", "How to use it."}})});
  testing::LogCapture log;

  const Status<> allowed = allow("tools");
  ASSERT_TRUE(allowed) << allowed.error();

  const State state = skills.state();
  ASSERT_EQ(state.approved_skills.size(), 1u);
  const ApprovedSkill& approval = state.approved_skills[0];
  EXPECT_EQ(approval.files.size(), 4u);  // SKILL.md, bin/tool, data/big.bin, docs/guide.md
  ASSERT_EQ(approval.scripts.size(), 2u);
  EXPECT_EQ(approval.scripts[0].name, "say");
  EXPECT_EQ(approval.scripts[0].program, resolve_program(kEcho, testing::sleep_search_path()).value());
  EXPECT_FALSE(approval.scripts[0].in_folder);
  EXPECT_EQ(approval.scripts[1].command, "./" + tool + " --flag");
  const fs::path placed_tool = platform::path_from_utf8(skills.skill_folder("tools") + "/" + tool);
  EXPECT_EQ(approval.scripts[1].program, platform::utf8_from_path(fs::canonical(placed_tool)));
  EXPECT_TRUE(approval.scripts[1].in_folder);
  EXPECT_EQ(approval.scripts[1].description, "Runs own.");
  ASSERT_EQ(state.placed_skills.size(), 1u);
  EXPECT_EQ(state.placed_skills[0].files.size(), 4u);

  EXPECT_EQ(testing::read_file(skills.skill_folder("tools") + "/docs/guide.md"), "How to use it.");
  EXPECT_EQ(testing::read_file(skills.skill_folder("tools") + "/data/big.bin"), big);
  EXPECT_NE(fs::status(placed_tool).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(skills.cloud().request_count(Endpoint::skill_file), 4u);
  EXPECT_EQ(log.events("skill_allowed").size(), 1u);
  EXPECT_TRUE(testing::wake_fired(*skills.agent));
  EXPECT_EQ(ui_status(*skills.agent).skills.at(0).status, Standing::Approved);
}

TEST_F(AllowSkillTest, CachedFilesAreReusedAndAChangedCacheEntryIsFetchedAgain) {
  const Json offer = tools_offer();
  skills.set_offers({offer});
  ASSERT_TRUE(allow("tools"));
  ASSERT_EQ(skills.cloud().request_count(Endpoint::skill_file), 2u);

  ASSERT_TRUE(allow("tools"));
  EXPECT_EQ(skills.cloud().request_count(Endpoint::skill_file), 2u);

  const std::string guide_entry = skills.cache_entry("How to use it.");
  std::ofstream(guide_entry, std::ios::trunc) << "changed on disk";
  ASSERT_TRUE(allow("tools"));
  EXPECT_EQ(skills.cloud().request_count(Endpoint::skill_file), 3u);
  EXPECT_EQ(testing::read_file(guide_entry), "How to use it.");
}

TEST_F(AllowSkillTest, DownloadFailuresNameTheFileAndRecordNothing) {
  struct Case {
    std::string what;
    std::function<void(testing::SkillCloud&)> arrange;
    std::string sentence;
  };
  tools::Fault oversized;
  oversized.kind = tools::Fault::Kind::oversized_body;
  tools::Fault dropped;
  dropped.kind = tools::Fault::Kind::drop;
  const std::vector<Case> cases = {
      {"too large", [&](testing::SkillCloud& c) { c.cloud().inject_fault(Endpoint::skill_file, oversized); },
       "'SKILL.md' could not be downloaded: The file is larger than a skill's file may be."},
      {"404 with a detail",
       [](testing::SkillCloud& c) {
         c.cloud().inject_fault(Endpoint::skill_file,
                                testing::status_fault(404, R"({"detail":"No such file."})"));
       },
       "'SKILL.md' could not be downloaded: No such file."},
      {"404 without one",
       [](testing::SkillCloud& c) {
         c.cloud().inject_fault(Endpoint::skill_file, testing::status_fault(404));
       },
       "'SKILL.md' could not be downloaded: Orvanta Cloud answered 404."},
      // The client tries a dropped reused connection once more on a new one: drop both.
      {"no answer", [&](testing::SkillCloud& c) { c.cloud().inject_fault(Endpoint::skill_file, dropped, 2); },
       "'SKILL.md' could not be downloaded: Orvanta Cloud could not be reached."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SkillCloud fresh;
    fresh.set_offers({fresh.offer("tools", {{"SKILL.md", skill_md("tools")}})});
    c.arrange(fresh);
    const Status<> allowed = fresh.harness().run(allow_skill(fresh.agent, "tools"));
    ASSERT_FALSE(allowed);
    EXPECT_EQ(allowed.error(), c.sentence);
    EXPECT_TRUE(fresh.state().approved_skills.empty());
    EXPECT_FALSE(testing::exists(fresh.skill_folder("tools")));
  }
}

TEST_F(AllowSkillTest, AFileWhoseBytesDoNotMatchItsIdIsNotKept) {
  const std::string claimed = sha256_hex("what the listing promised");
  skills.cloud().add_skill_file(claimed, "something else");
  skills.set_offers(
      {Json{{"name", "tools"},
            {"files", Json::array({Json{{"path", "SKILL.md"}, {"id", claimed}, {"size", 14}}})}}});

  const Status<> allowed = allow("tools");
  ASSERT_FALSE(allowed);
  EXPECT_EQ(allowed.error(),
            "'SKILL.md' did not arrive as Orvanta Cloud listed it: its contents do not match. Nothing was "
            "allowed.");
  EXPECT_FALSE(testing::exists(skills.cache_dir() + "/" + claimed));
  expect_nothing_recorded();
}

TEST_F(AllowSkillTest, SkillMdProblemsComeBackAndNothingIsPlaced) {
  const std::vector<std::pair<std::vector<OfferedFile>, std::string>> cases = {
      {{{"skill.md", skill_md("tools")}}, "The skill 'tools' has no SKILL.md."},
      {{{"docs/SKILL.md", skill_md("tools")}}, "The skill 'tools' has no SKILL.md."},
      {{{"SKILL.md", "name: tools\n"}},
       "SKILL.md starts with a line '---', then 'name:' and 'description:', then another '---'."},
      {{{"SKILL.md", skill_md("tools", {{"run", "run 'unclosed"}})}},
       "Script 'run': a quote in its command is not closed."},
      {{{"SKILL.md", skill_md("other")}},
       "Its SKILL.md is named 'other', but the skill 'tools': make them the same in Orvanta."},
  };
  for (const auto& [files, sentence] : cases) {
    SCOPED_TRACE(sentence);
    skills.set_offers({skills.offer("tools", files)});
    const Status<> allowed = allow("tools");
    ASSERT_FALSE(allowed);
    EXPECT_EQ(allowed.error(), sentence);
    expect_nothing_recorded();
  }
}

TEST_F(AllowSkillTest, OffersWithPathsLeavingTheFolderAreNotSkillsAtAll) {
  for (const std::string path :
       {"../outside.md", "/etc/outside.md", "docs/../../outside.md", "docs\\x.md", "C:/x.md"}) {
    SCOPED_TRACE(path);
    Json offer = skills.offer("evil", {{"SKILL.md", skill_md("evil")}});
    offer["files"].push_back(Json{{"path", path}, {"id", sha256_hex("x")}, {"size", 1}});
    skills.set_offers({offer});
    EXPECT_EQ(allow("evil").error(), "There is no skill 'evil' to allow.");
  }
  EXPECT_EQ(skills.cloud().request_count(Endpoint::skill_file), 0u);
  EXPECT_FALSE(testing::exists(skills_dir(*skills.agent)));
}

TEST_F(AllowSkillTest, PreviousFilesFromStateJsonOutsideThePathRuleAreLeftAlone) {
  const std::string outside = skills.harness().state_dir().write("outside.md", "keep me");
  skills.set_offers({tools_offer()});
  update_state(skills.agent->store, [](State& s) {
    s.placed_skills = {PlacedSkill{"tools", {{"../../outside.md", std::string(64, 'a'), 7}}}};
  });
  ASSERT_TRUE(allow("tools"));
  EXPECT_EQ(testing::read_file(outside), "keep me");
}

TEST_F(AllowSkillTest, AMissingScriptProgramLeavesTheSkillPlacedButNotApproved) {
  const Json offer = tools_offer({{"first", kEcho + " one"}, {"second", "no-such-prog-q7 --x"}});
  skills.set_offers({offer});
  // An older approval of the skill goes.
  update_state(skills.agent->store, [](State& s) { s.approved_skills = {ApprovedSkill{"tools", {}, {}}}; });

  const Status<> allowed = allow("tools");
  ASSERT_FALSE(allowed);
  EXPECT_EQ(allowed.error(), "Script 'second': There is no program 'no-such-prog-q7' on this PC.");
  const State state = skills.state();
  EXPECT_TRUE(state.approved_skills.empty());
  ASSERT_EQ(state.placed_skills.size(), 1u);
  EXPECT_EQ(state.placed_skills[0].files.size(), 2u);
  EXPECT_EQ(testing::read_file(skills.skill_folder("tools") + "/docs/guide.md"), "How to use it.");
  EXPECT_TRUE(testing::wake_fired(*skills.agent));
}

TEST_F(AllowSkillTest, RefusalsBeforeAnyDownload) {
  skills.set_offers({tools_offer()});
  EXPECT_EQ(allow("nobody").error(), "There is no skill 'nobody' to allow.");

  // No secret in the store (and none known).
  ASSERT_TRUE(skills.harness().secrets().delete_secret());
  {
    const auto shared = skills.agent->shared.lock();
    shared->cached_secret.reset();
  }
  EXPECT_EQ(allow("tools").error(), kNotPaired);
  skills.harness().secrets().fail_next("The credential store is locked.");
  EXPECT_EQ(allow("tools").error(), "The credential store is locked.");

  // A link still waiting for its code.
  update_state(skills.agent->store, [](State& s) { s.link->agent.reset(); });
  EXPECT_EQ(allow("tools").error(), kNotPaired);
  EXPECT_EQ(skills.cloud().request_count(Endpoint::skill_file), 0u);
  expect_nothing_recorded();
}

TEST_F(AllowSkillTest, AnOfferThatChangesDuringTheDownloadsIsNotPlaced) {
  skills.set_offers({tools_offer()});
  skills.cloud().inject_fault(Endpoint::skill_file, testing::delay_fault(std::chrono::milliseconds(400)));
  std::future<std::optional<Status<>>> allowed = allow_later("tools");
  ASSERT_TRUE(skills.cloud().wait_for_requests(Endpoint::skill_file, 1, std::chrono::seconds(10)));
  skills.set_offers({tools_offer({}, {{"docs/guide.md", "A newer guide."}})});

  const Status<> outcome = allowed.get().value();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "'tools' changed in Orvanta meanwhile. Look at it again, then allow it.");
  expect_nothing_recorded();
}

TEST_F(AllowSkillTest, AnUnpairingDuringTheDownloadsWins) {
  skills.set_offers({tools_offer()});
  skills.cloud().inject_fault(Endpoint::skill_file, testing::delay_fault(std::chrono::milliseconds(400)));
  std::future<std::optional<Status<>>> allowed = allow_later("tools");
  ASSERT_TRUE(skills.cloud().wait_for_requests(Endpoint::skill_file, 1, std::chrono::seconds(10)));
  forget_pairing(*skills.agent, std::nullopt);

  const Status<> outcome = allowed.get().value();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "'tools' changed in Orvanta meanwhile. Look at it again, then allow it.");
  expect_nothing_recorded();
  EXPECT_FALSE(testing::exists(skills.cache_dir()));
}

// The recording is the last guard: once the files are placed, an unpairing (or a new pairing)
// that came meanwhile means nothing is recorded and the placed folder goes.
TEST_F(AllowSkillTest, RecordingForALinkThatIsGoneRecordsNothingAndRemovesThePlacement) {
  struct Case {
    std::string what;
    std::function<void(State&)> change;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"unpaired", [](State& s) { forget_link(s); }, kNotPaired},
      {"paired anew", [](State& s) { s.link->id = "link_another"; },
       "'tools' changed in Orvanta meanwhile. Look at it again, then allow it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SkillCloud fresh;
    const std::vector<SyncedFile> files = {{"SKILL.md", std::string(64, 'a'), 3}};
    fs::create_directories(fresh.skill_folder("tools") + "/docs");
    std::ofstream(fresh.skill_folder("tools") + "/docs/guide.md") << "placed";
    update_state(fresh.agent->store, c.change);

    for (const bool approve : {true, false}) {
      const Status<> recorded =
          record_allowed_skill(*fresh.agent, fresh.link.id, ApprovedSkill{"tools", files, {}}, approve);
      ASSERT_FALSE(recorded);
      EXPECT_EQ(recorded.error(), c.sentence);
    }
    EXPECT_TRUE(fresh.state().approved_skills.empty());
    EXPECT_TRUE(fresh.state().placed_skills.empty());
    EXPECT_FALSE(testing::exists(fresh.skill_folder("tools")));
    EXPECT_FALSE(testing::exists(skills_dir(*fresh.agent)));
  }

  // While the link stands, both records are made.
  const std::vector<SyncedFile> files = {{"SKILL.md", std::string(64, 'a'), 3}};
  ASSERT_TRUE(record_allowed_skill(*skills.agent, skills.link.id, ApprovedSkill{"tools", files, {}}, false));
  EXPECT_EQ(skills.state().placed_skills.size(), 1u);
  EXPECT_TRUE(skills.state().approved_skills.empty());
  ASSERT_TRUE(record_allowed_skill(*skills.agent, skills.link.id, ApprovedSkill{"tools", files, {}}, true));
  EXPECT_EQ(skills.state().approved_skills.size(), 1u);
}

TEST_F(AllowSkillTest, AnInterruptedPlacementIsRepairedByTheNextAllow) {
  skills.set_offers({tools_offer()});
  // What a crash in the middle of placing leaves: temporary files and a half-written file.
  const std::string folder = skills.skill_folder("tools");
  fs::create_directories(folder + "/docs");
  std::ofstream(folder + "/.SKILL.md.orvanta-part") << "---\nname: to";
  std::ofstream(folder + "/docs/.guide.md.orvanta-part") << "How to";
  std::ofstream(folder + "/docs/guide.md") << "How";

  ASSERT_TRUE(allow("tools"));
  EXPECT_EQ(testing::read_file(folder + "/docs/guide.md"), "How to use it.");
  EXPECT_EQ(testing::read_file(folder + "/SKILL.md"), skill_md("tools"));
  EXPECT_FALSE(testing::exists(folder + "/.SKILL.md.orvanta-part"));
  EXPECT_FALSE(testing::exists(folder + "/docs/.guide.md.orvanta-part"));
}

TEST_F(AllowSkillTest, AChangedOfferPutsTheApprovedSkillBackToWaiting) {
  skills.set_offers({tools_offer({{"say", kEcho + " hi"}})});
  ASSERT_TRUE(allow("tools"));
  ASSERT_TRUE(find_approved_skill(skills.state(), "tools"));

  skills.set_offers({tools_offer({{"say", kEcho + " hi"}}, {{"docs/guide.md", "A newer guide."}})});
  EXPECT_FALSE(find_approved_skill(skills.state(), "tools"));
  const ui::Status changed = ui_status(*skills.agent);
  ASSERT_EQ(changed.skills.size(), 1u);
  EXPECT_EQ(changed.skills[0].status, Standing::Changed);
  EXPECT_EQ(changed.waiting, 1u);
  EXPECT_EQ(waiting_tool_keys(skills.state()).size(), 1u);

  ASSERT_TRUE(allow("tools"));
  EXPECT_TRUE(find_approved_skill(skills.state(), "tools"));
  EXPECT_EQ(testing::read_file(skills.skill_folder("tools") + "/docs/guide.md"), "A newer guide.");
  EXPECT_EQ(ui_status(*skills.agent).waiting, 0u);
}

}  // namespace
}  // namespace orvanta::agent
