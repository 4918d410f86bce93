#include "agent/ui_status.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "agent/results.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "agent/tests/host_programs.hpp"
#include "agent/tests/skill_sync_test_support.hpp"
#include "approvals/state_changes.hpp"
#include "base/clock.hpp"
#include "base/digest.hpp"
#include "base/error_text.hpp"
#include "platform/host_paths.hpp"
#include "platform/path_text.hpp"
#include "programs/program_resolution.hpp"
#include "skills/skill_cache.hpp"
#include "state/state_json.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using programs::resolve_program;
using skills::SkillListing;
using skills::store_skill_file;
using state::Approved;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::Folder;
using state::Mode;
using state::PlacedSkill;
using state::State;
using state::SyncedFile;
using state::update_state;

namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::skill_md;
const std::string kFound = testing::found_program("ls");

class UiStatusTest : public ::testing::Test {
 protected:
  AgentPtr make(std::function<void(AgentConfig&)> adjust = {}) {
    AgentConfig config = harness.config();
    config.search_path = testing::sleep_search_path();
    if (adjust) adjust(config);
    return harness.make_agent(config);
  }
  void arrange(const std::function<void(State&)>& change) { update_state(agent->store, change); }
  void shared(const std::function<void(AgentShared&)>& change) { change(*agent->shared.lock()); }
  Json status() { return status_json(ui_status(*agent)); }

  // A skill file whose content goes into the skill cache (or not).
  SyncedFile file(const std::string& path, const std::string& bytes, bool cached = true) {
    SyncedFile entry{path, sha256_hex(bytes), bytes.size()};
    if (cached) {
      EXPECT_TRUE(store_skill_file(skill_cache_dir(*agent), entry, bytes));
    }
    return entry;
  }
  static Json offer(const std::string& name, const std::vector<SyncedFile>& files) {
    Json list = Json::array();
    for (const SyncedFile& f : files) list.push_back(Json{{"path", f.path}, {"id", f.id}, {"size", f.size}});
    return Json{{"name", name}, {"files", std::move(list)}};
  }
  static Json program(const std::string& name, const std::string& command) {
    return Json{{"name", name}, {"description", "Tool " + name}, {"command", command}};
  }

  testing::AgentHarness harness;
  AgentPtr agent = make();
};

TEST_F(UiStatusTest, AFreshAgentIsUnpairedWithNothingOffered) {
  EXPECT_EQ(json::compact(status()),
            R"({"state":"unpaired","note":null,"code":null,"expires_in":null,"name":null,"message":null,)"
            R"("agent":null,"connected":false,"paused":false,"any_program":false,"screen_control":false,)"
            R"("dev_access":false,"android_dev":false,"programs":[],"skills":[],"folders":[],"waiting":0,)"
            R"("storing":false,"cloud_url":"https://cloud.orvanta.app","cloud_url_source":"default",)"
            R"("device_name":"Test PC","version":"0.2.0"})");
}

TEST_F(UiStatusTest, PairingStatesAndTheirFields) {
  struct Case {
    std::string what;
    std::function<void(State&)> state;
    std::function<void(AgentShared&)> shared;
    Json expected;  // the pairing members of the status
  };
  const std::uint64_t soon = unix_now() + 100;
  const std::vector<Case> cases = {
      {"forgotten with a note", [](State&) {},
       [](AgentShared& s) {
         s.note = "Gone.";
         s.connected = true;
       },
       Json{{"state", "unpaired"},
            {"note", "Gone."},
            {"code", nullptr},
            {"expires_in", nullptr},
            {"name", nullptr},
            {"message", nullptr},
            {"agent", nullptr},
            {"connected", false}}},
      {"refused", [](State&) {}, [](AgentShared& s) { s.refusal_message = "Not that name."; },
       Json{{"state", "refused"},
            {"note", nullptr},
            {"code", nullptr},
            {"expires_in", nullptr},
            {"name", nullptr},
            {"message", "Not that name."},
            {"agent", nullptr},
            {"connected", false}}},
      {"waiting for the code",
       [&](State& s) {
         s.link = testing::waiting_link();
         s.link->code = " abcd1234 ";
         s.link->expires_at = soon;
       },
       [](AgentShared& s) {
         s.note = "old";
         s.refusal_message = "old";
         s.connected = true;
       },
       Json{{"state", "waiting"},
            {"note", nullptr},
            {"code", "ABCD-1234"},
            {"expires_in", 100},
            {"name", "Desk"},
            {"message", nullptr},
            {"agent", nullptr},
            {"connected", true}}},
      {"the code ran out",
       [](State& s) {
         s.link = testing::waiting_link();
         s.link->expires_at = 5;
       },
       [](AgentShared&) {},
       Json{{"state", "waiting"},
            {"note", nullptr},
            {"code", "ABCD-1234"},
            {"expires_in", 0},
            {"name", "Desk"},
            {"message", nullptr},
            {"agent", nullptr},
            {"connected", false}}},
      {"paired", [](State& s) { s.link = testing::paired_link(); },
       [](AgentShared& s) { s.connected = true; },
       Json{{"state", "paired"},
            {"note", nullptr},
            {"code", nullptr},
            {"expires_in", nullptr},
            {"name", "Desk"},
            {"message", nullptr},
            {"agent", {{"name", "desk"}, {"label", "Desk"}}},
            {"connected", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    agent = make();
    arrange(c.state);
    shared(c.shared);
    const Json got = status();
    for (const auto& [key, value] : c.expected.items()) {
      if (key == "expires_in" && value.is_number() && value.get<int>() > 0) {
        // The clock may tick between arranging and reading.
        EXPECT_LE(got[key].get<std::uint64_t>(), 100u);
        EXPECT_GE(got[key].get<std::uint64_t>(), 98u);
        continue;
      }
      EXPECT_EQ(got[key], value) << key;
    }
  }
}

// Turning "Run programs on this PC" off while state.json cannot be written: the switch shows off,
// and the note says that it is held in memory only, in every pairing state, until a save works.
TEST_F(UiStatusTest, AChangeThatCouldNotBeSavedIsToldUntilASaveSucceeds) {
  const std::string blocker = harness.state_dir().write("blocker", "a file where the state folder goes");
  const std::string state_dir = blocker + "/state";
  // A file on the way to the state folder: POSIX names the file that is not a folder, Windows
  // the path that is not there (ERROR_PATH_NOT_FOUND).
#ifdef _WIN32
  const std::error_code blocked(3, std::system_category());
#else
  const std::error_code blocked(ENOTDIR, std::system_category());
#endif
  const std::string unsaved = "Orvanta Agent could not save its settings to " +
                              platform::host_path_flavor().join(state_dir, "state.json") + ": " +
                              error_text(blocked) + ". Your latest changes hold only until it closes.";
  struct Case {
    std::string what;
    std::function<void(State&)> link;
    std::optional<std::string> agent_note;
    Json note_while_unsaved;
    Json note_once_saved;
  };
  const std::vector<Case> cases = {
      {"unpaired", [](State&) {}, std::nullopt, unsaved, nullptr},
      {"unpaired with a note", [](State&) {}, "Gone.", unsaved + " Gone.", "Gone."},
      {"paired", [](State& s) { s.link = testing::paired_link(); }, "Gone.", unsaved, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(blocker);
    harness.state_dir().write("blocker", "a file where the state folder goes");
    agent = make([&](AgentConfig& config) { config.state_dir = state_dir; });
    shared([&](AgentShared& s) { s.note = c.agent_note; });
    arrange(c.link);
    harness.run(apply_paused(agent, true));
    Json got = status();
    EXPECT_EQ(got["paused"], true);
    EXPECT_EQ(got["note"], c.note_while_unsaved);

    // A change that alters nothing saves nothing: still told.
    fs::remove(blocker);
    harness.run(apply_paused(agent, true));
    EXPECT_EQ(status()["note"], c.note_while_unsaved);
    EXPECT_FALSE(fs::exists(state_dir));

    // The next change that is saved writes the earlier ones too, and the note goes.
    arrange([](State& s) { s.dev_access = true; });
    got = status();
    EXPECT_EQ(got["note"], c.note_once_saved);
    const Result<State> saved = state::state_from_json(testing::read_file(state_dir + "/state.json"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->paused);
    EXPECT_TRUE(saved->dev_access);
  }
}

TEST_F(UiStatusTest, TheCloudAddressIsTheLinksWhilePairedAndTheSourceAlwaysTheSetting) {
  agent = make([](AgentConfig& c) { c.cloud_url_override = " https://env.example/ "; });
  Json got = status();
  EXPECT_EQ(got["cloud_url"], "https://env.example");
  EXPECT_EQ(got["cloud_url_source"], "env");

  arrange([](State& s) { s.link = testing::paired_link("https://pairing-time.example"); });
  got = status();
  EXPECT_EQ(got["cloud_url"], "https://pairing-time.example");
  EXPECT_EQ(got["cloud_url_source"], "env");
}

TEST_F(UiStatusTest, ARefusedOverrideIsLoggedWhenItAppearsNotAtEverySnapshot) {
  testing::LogCapture log;
  agent = make([](AgentConfig& c) { c.cloud_url_override = "http://insecure.example:1234"; });
  arrange([](State& s) { s.cloud_url = "https://saved.example"; });
  for (int i = 0; i < 3; ++i) {
    const Json got = status();
    EXPECT_EQ(got["cloud_url"], "https://saved.example");
    EXPECT_EQ(got["cloud_url_source"], "saved");
  }
  const auto events = log.events("cloud_url_refused_insecure");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("source=Env"), std::string::npos) << events[0];
}

TEST_F(UiStatusTest, SkillStandingsScriptsNotesAndChanges) {
  const SyncedFile md_v1 = file("SKILL.md", skill_md("tools", {{"run", "echo one"}}));
  const SyncedFile md_v2 = file("SKILL.md", skill_md("tools", {{"run", "echo two"}, {"more", "echo more"}}));
  const SyncedFile a = file("a.md", "a");
  const SyncedFile gone = file("gone.md", "gone");
  const SyncedFile not_cached = file("z.md", "not in the cache", false);
  const SyncedFile fresh_md = file("SKILL.md", skill_md("fresh"));
  const SyncedFile plain_md = file("SKILL.md", skill_md("plain"));
  const SyncedFile broken_md = file("SKILL.md", "no front matter");
  const ApprovedScript missing{"run", "prog", "", "/no/such/program", false};
  const ApprovedScript present{"run", "sh -c x", "Runs.", testing::program_file("/bin/sh"), false};

  arrange([&](State& s) {
    s.skills = {offer("fresh", {fresh_md, not_cached}),
                offer("nomd", {a}),
                offer("plain", {plain_md}),
                offer("broken", {broken_md}),
                offer("tools", {md_v2, a}),
                offer("missing", {a}),
                offer("ready", {not_cached}),
                offer("placed", {a, not_cached})};
    s.approved_skills = {ApprovedSkill{"tools", {md_v1, a, gone}, {present}},
                         ApprovedSkill{"missing", {a}, {missing}},
                         ApprovedSkill{"ready", {not_cached}, {present}}};
    s.placed_skills = {PlacedSkill{"placed", {a, gone}}};
  });
  shared([](AgentShared& s) {
    s.download_errors["fresh"] = "'z.md' could not be downloaded: Orvanta Cloud answered 404.";
    s.download_errors["plain"] = "an old failure";  // all its files are stored now: not shown
  });

  const Json skills = status()["skills"];
  ASSERT_EQ(skills.size(), 8u);
  const auto scripts = [](std::vector<std::pair<std::string, std::string>> list) {
    Json out = Json::array();
    for (const auto& [name, command] : list) {
      out.push_back(Json{{"name", name}, {"command", command}, {"description", "Runs " + name + "."}});
    }
    return out;
  };
  const auto changes = [](std::vector<std::pair<std::string, std::string>> list) {
    Json out = Json::array();
    for (const auto& [path, change] : list) out.push_back(Json{{"path", path}, {"change", change}});
    return out;
  };
  const auto expect_skill = [&](std::size_t i, const std::string& standing, const Json& script_list,
                                const Json& note, const Json& change_list, bool stored, const Json& error) {
    const Json& skill = skills[i];
    SCOPED_TRACE(skill["name"].get<std::string>());
    EXPECT_EQ(skill["status"], standing);
    EXPECT_EQ(skill["scripts"], script_list);
    EXPECT_EQ(skill["note"], note);
    EXPECT_EQ(skill["changes"], change_list);
    EXPECT_EQ(skill["stored"], stored);
    EXPECT_EQ(skill["download_error"], error);
    EXPECT_EQ(skill["folder"], platform::host_path_flavor().join(harness.state_dir().at("skills"),
                                                                 skill["name"].get<std::string>()));
  };
  expect_skill(0, "waiting", Json::array(), nullptr, changes({{"SKILL.md", "added"}, {"z.md", "added"}}),
               false, "'z.md' could not be downloaded: Orvanta Cloud answered 404.");
  expect_skill(1, "waiting", nullptr, "It has no SKILL.md.", changes({{"a.md", "added"}}), true, nullptr);
  expect_skill(2, "waiting", Json::array(), nullptr, changes({{"SKILL.md", "added"}}), true, nullptr);
  expect_skill(3, "waiting", nullptr,
               "SKILL.md starts with a line '---', then 'name:' and 'description:', then another '---'.",
               changes({{"SKILL.md", "added"}}), true, nullptr);
  expect_skill(4, "changed", scripts({{"run", "echo two"}, {"more", "echo more"}}), nullptr,
               changes({{"SKILL.md", "changed"}, {"gone.md", "removed"}}), true, nullptr);
  expect_skill(5, "missing-program",
               Json::array({Json{{"name", "run"}, {"command", "prog"}, {"description", ""}}}), nullptr,
               Json::array(), true, nullptr);
  expect_skill(6, "approved",
               Json::array({Json{{"name", "run"}, {"command", "sh -c x"}, {"description", "Runs."}}}),
               nullptr, Json::array(), true, nullptr);
  expect_skill(7, "waiting", nullptr, "It has no SKILL.md.",
               changes({{"gone.md", "removed"}, {"z.md", "added"}}), false, nullptr);

  // A download that succeeds afterwards: the error is no longer shown.
  file("z.md", "not in the cache");
  EXPECT_EQ(status()["skills"][0]["stored"], true);
  EXPECT_EQ(status()["skills"][0]["download_error"], nullptr);
}

TEST_F(UiStatusTest, ASkillMdNotDownloadedYetHasNeitherScriptsNorNote) {
  const SyncedFile md = file("SKILL.md", skill_md("tools"), false);
  arrange([&](State& s) { s.skills = {offer("tools", {md})}; });
  const Json skill = status()["skills"][0];
  EXPECT_EQ(skill["scripts"], nullptr);
  EXPECT_EQ(skill["note"], nullptr);
  EXPECT_EQ(skill["stored"], false);
}

TEST_F(UiStatusTest, ChangesAreSortedByTheBytesOfTheirPaths) {
  const std::vector<SyncedFile> files = {file("b.md", "b", false), file("B.md", "B", false),
                                         file("a/x.md", "x", false), file("a", "a", false)};
  const SkillListing listing{"tools", files};
  const SkillStatus entry = skill_status_entry(*agent, State{}, listing, std::nullopt);
  std::vector<std::string> paths;
  for (const FileChange& change : entry.changes) paths.push_back(change.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"B.md", "a", "a/x.md", "b.md"}));
}

TEST_F(UiStatusTest, WaitingCountsWaitingAndChangedOffersOnly) {
  const SyncedFile md = file("SKILL.md", skill_md("tools"));
  const SyncedFile other = file("SKILL.md", skill_md("tools") + "More.\n");
  arrange([&](State& s) {
    s.programs = {program("lister", kFound), program("printer", "cat"), program("gone", kFound)};
    s.approved = {Approved{"gone", kFound, {}, "/no/such/ls"}};
    s.skills = {offer("tools", {other}), offer("missing", {md})};
    s.approved_skills = {
        ApprovedSkill{"tools", {md}, {}},
        ApprovedSkill{"missing", {md}, {ApprovedScript{"run", "x", "", "/no/such/x", false}}}};
  });
  const Json got = status();
  EXPECT_EQ(got["waiting"], 3);
  ASSERT_EQ(got["programs"].size(), 3u);
  EXPECT_EQ(json::compact(got["programs"][0]),
            R"({"name":"lister","description":"Tool lister","command_line":")" + kFound +
                R"(","status":"waiting","path":)" +
                json::compact(Json(resolve_program(kFound, testing::sleep_search_path()).value())) + "}");
  EXPECT_EQ(got["programs"][2]["status"], "missing-program");
  EXPECT_EQ(got["programs"][2]["path"], "/no/such/ls");
}

TEST_F(UiStatusTest, FoldersWithTheirNumbersAndWhetherTheyAreThere) {
  const fs::path kept = harness.state_dir().path() / "kept";
  const fs::path deleted = harness.state_dir().path() / "deleted";
  fs::create_directories(kept);
  const std::string file_path = harness.state_dir().write("a-file", "x");
  arrange([&](State& s) {
    s.folders = {Folder{std::string(32, '1'), "Kept", platform::utf8_from_path(kept), Mode::Write, "Work"},
                 Folder{std::string(32, '2'), "Deleted", platform::utf8_from_path(deleted), Mode::Read, ""},
                 Folder{std::string(32, '3'), "A file", file_path, Mode::Read, ""}};
  });
  const Json folders = status()["folders"];
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(json::compact(folders[0]), R"({"id":")" + std::string(32, '1') +
                                           R"(","number":1,"name":"Kept","path":)" +
                                           json::compact(Json(platform::utf8_from_path(kept))) +
                                           R"(,"mode":"write","description":"Work","present":true})");
  EXPECT_EQ(folders[1]["number"], 2);
  EXPECT_EQ(folders[1]["present"], false);
  EXPECT_EQ(folders[2]["number"], 3);
  EXPECT_EQ(folders[2]["present"], false);
}

TEST_F(UiStatusTest, SwitchesAndTheStoringFlagComeThrough) {
  arrange([](State& s) {
    s.paused = true;
    s.dev_access = true;
    s.android_dev = true;
  });
  shared([](AgentShared& s) { s.skill_sync_running = true; });
  const Json got = status();
  EXPECT_EQ(got["paused"], true);
  EXPECT_EQ(got["any_program"], false);
  EXPECT_EQ(got["screen_control"], false);
  EXPECT_EQ(got["dev_access"], true);
  EXPECT_EQ(got["android_dev"], true);
  EXPECT_EQ(got["storing"], true);
}

}  // namespace
}  // namespace orvanta::agent
