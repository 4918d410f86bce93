#include "agent/agent.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/tests/agent_test_support.hpp"
#include "agent/waiting_tools.hpp"
#include "platform/path_text.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::Folder;
using state::load_state;
using state::Mode;
using state::save_state;
using state::snapshot_state;
using state::State;
using state::StateStore;

namespace {

namespace fs = std::filesystem;
using testing::AgentHarness;
using testing::wake_fired;

struct NameCase {
  std::string given;
  std::string shown;
};

TEST(DeviceDisplayName, CleansTheNameAsShownAndSent) {
  const std::vector<NameCase> cases = {
      {"  Desk PC  ", "Desk PC"},
      {" studio.local ", "studio"},
      {"box.local.local", "box"},
      {"box.LOCAL", "box.LOCAL"},
      {".local", "PC"},
      {"", "PC"},
      {" \t ", "PC"},
      {std::string(40, 'x'), std::string(32, 'x')},
      {"Desk\tPC", "DeskPC"},
      {"\x01\x02", "PC"},
      {"ab" + std::string(30, ' ') + "cdef", "ab"},  // the 32 kept end in blanks, trimmed again
      {"Büro-Rechner", "Büro-Rechner"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(device_display_name(c.given), c.shown) << c.given;
}

struct PrefixCase {
  std::string text;
  std::size_t n;
  std::string kept;
};

TEST(PrintablePrefix, KeepsTheFirstCharactersThatAreNotControls) {
  const std::vector<PrefixCase> cases = {
      {"abcdef", 3, "abc"},
      {"a\nb\tc\x7f"
       "d",
       3, "abc"},
      {"\xC2\x85x\xC2\x9Fy", 5, "xy"},  // U+0085 and U+009F are controls too
      {"äöü", 2, "äö"},
      {"ab", 10, "ab"},
      {"abc", 0, ""},
      {"", 4, ""},
  };
  for (const PrefixCase& c : cases) EXPECT_EQ(printable_prefix(c.text, c.n), c.kept) << c.text;
}

class AgentTest : public ::testing::Test {
 protected:
  AgentHarness harness;

  void write_state(const State& state) { ASSERT_TRUE(save_state(harness.state_file(), state)); }

  State paired_state() {
    State state;
    state.link = testing::paired_link();
    return state;
  }

  fs::file_time_type state_written_at() { return fs::last_write_time(harness.state_file()); }

  // The State as state.json holds it now.
  State saved_state() {
    StateStore store = load_state(harness.state_dir().str());
    return snapshot_state(store);
  }
};

TEST_F(AgentTest, StartsWithTheWaitingKeysOfTheSavedState) {
  State state = paired_state();
  state.programs.push_back(json::Json{
      {"name", "grep"}, {"description", "Search"}, {"command", "grep"}, {"args", json::Json::array()}});
  write_state(state);
  AgentPtr agent = harness.make_agent();
  {
    const auto shared = agent->shared.lock();
    EXPECT_EQ(shared->waiting_keys, waiting_tool_keys(state));
    EXPECT_EQ(shared->waiting_keys.size(), 1u);
    EXPECT_FALSE(shared->connected);
  }
  EXPECT_TRUE(agent->jobs != nullptr);
  EXPECT_EQ(skills_dir(*agent), harness.state_dir().at("skills"));
  EXPECT_EQ(skill_cache_dir(*agent), harness.state_dir().at("skill-cache"));
}

TEST_F(AgentTest, AddFolderNeedsAConfirmedPairing) {
  State waiting;
  waiting.link = testing::waiting_link();
  write_state(waiting);
  const auto written = state_written_at();
  AgentPtr agent = harness.make_agent();
  testing::LogCapture log;

  const Result<std::string> added = add_folder(*agent, harness.state_dir().str(), "", "read", "");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "This PC is not paired.");
  EXPECT_TRUE(snapshot_state(agent->store).folders.empty());
  EXPECT_EQ(state_written_at(), written);
  EXPECT_TRUE(log.events("folder_added").empty());
  EXPECT_FALSE(wake_fired(*agent, std::chrono::milliseconds(50)));
}

TEST_F(AgentTest, AddFolderSharesTheFolderLogsAndWakes) {
  write_state(paired_state());
  AgentPtr agent = harness.make_agent();
  testing::LogCapture log;
  const testing::TempDir elsewhere;
  const std::string path = elsewhere.at("docs");
  fs::create_directory(path);

  const Result<std::string> added = add_folder(*agent, "  " + path + "  ", "", "write", " Papers ");
  ASSERT_TRUE(added) << added.error();
  const State state = snapshot_state(agent->store);
  ASSERT_EQ(state.folders.size(), 1u);
  EXPECT_EQ(state.folders[0].id, *added);
  EXPECT_EQ(state.folders[0].path, path);
  EXPECT_EQ(state.folders[0].name, "docs");
  EXPECT_EQ(state.folders[0].mode, Mode::Write);
  EXPECT_EQ(state.folders[0].description, "Papers");
  ASSERT_EQ(log.events("folder_added").size(), 1u);
  EXPECT_NE(log.events("folder_added")[0].find("folder=\"" + *added + "\""), std::string::npos);
  EXPECT_TRUE(wake_fired(*agent));
  EXPECT_EQ(saved_state().folders.size(), 1u);
}

TEST_F(AgentTest, AddFolderRefusalChangesNothing) {
  write_state(paired_state());
  const auto written = state_written_at();
  AgentPtr agent = harness.make_agent();
  testing::LogCapture log;

  const std::string own =
      "Orvanta Agent keeps its own files in that folder, and the folder tools never touch them: pick "
      "another folder.";
  const std::string state_dir = harness.state_dir().str();
  fs::create_directories(platform::path_from_utf8(state_dir + "/skills/notes"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {state_dir + "/missing", "There is no folder at " + state_dir + "/missing."},
      {state_dir, own},
      {state_dir + "/", own},
      {state_dir + "/skills/notes", own},
  };
  for (const auto& [path, refusal] : cases) {
    const Result<std::string> added = add_folder(*agent, path, "", "read", "");
    ASSERT_FALSE(added) << path;
    EXPECT_EQ(added.error(), refusal) << path;
  }
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(wake_fired(*agent, std::chrono::milliseconds(50)));
  EXPECT_EQ(state_written_at(), written);
}

TEST_F(AgentTest, RemoveFolder) {
  State state = paired_state();
  state.folders.push_back(Folder{"f1", "Docs", harness.state_dir().str(), Mode::Read, ""});
  write_state(state);
  const auto written = state_written_at();
  AgentPtr agent = harness.make_agent();
  testing::LogCapture log;

  const Status<> unknown = remove_folder(*agent, "nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "There is no folder 'nope' here.");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(state_written_at(), written);
  EXPECT_FALSE(wake_fired(*agent, std::chrono::milliseconds(50)));

  ASSERT_TRUE(remove_folder(*agent, "f1"));
  EXPECT_TRUE(snapshot_state(agent->store).folders.empty());
  ASSERT_EQ(log.events("folder_removed").size(), 1u);
  EXPECT_NE(log.events("folder_removed")[0].find("folder=\"f1\""), std::string::npos);
  EXPECT_TRUE(wake_fired(*agent));
}

TEST_F(AgentTest, UpdateFolderChecksInOrderAndKeepsIdAndPath) {
  const std::string path = harness.state_dir().at("Projects");
  fs::create_directory(path);
  State state = paired_state();
  state.folders.push_back(Folder{"f1", "Work", path, Mode::Read, "old"});
  write_state(state);
  AgentPtr agent = harness.make_agent();
  testing::LogCapture log;

  const Status<> unknown = update_folder(*agent, "f2", "x", "read", "");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "There is no folder 'f2' here.");

  const Status<> both_bad = update_folder(*agent, "f1", "two\nlines", "exec", "");
  ASSERT_FALSE(both_bad);
  EXPECT_EQ(both_bad.error(), "A folder's name is one line of at most 60 characters.");
  const Status<> bad_mode = update_folder(*agent, "f1", "ok", "exec", "");
  ASSERT_FALSE(bad_mode);
  EXPECT_EQ(bad_mode.error(), "A folder's permission is read (read only) or write (read and write).");
  EXPECT_EQ(snapshot_state(agent->store).folders[0].name, "Work");
  EXPECT_FALSE(wake_fired(*agent, std::chrono::milliseconds(50)));

  ASSERT_TRUE(update_folder(*agent, "f1", "  ", "write", " new "));
  const Folder updated = snapshot_state(agent->store).folders.at(0);
  EXPECT_EQ(updated.id, "f1");
  EXPECT_EQ(updated.path, path);
  EXPECT_EQ(updated.name, "Projects");
  EXPECT_EQ(updated.mode, Mode::Write);
  EXPECT_EQ(updated.description, "new");
  EXPECT_TRUE(wake_fired(*agent));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AgentTest, SwitchesLogAndWakeEvenWithoutAChange) {
  write_state(paired_state());
  const auto written = state_written_at();
  AgentPtr agent = harness.make_agent();
  testing::LogCapture log;

  set_dev_access(*agent, false);
  ASSERT_EQ(log.events("dev_access_set").size(), 1u);
  EXPECT_NE(log.events("dev_access_set")[0].find("on=false"), std::string::npos);
  EXPECT_TRUE(wake_fired(*agent));
  EXPECT_EQ(state_written_at(), written);

  struct SwitchCase {
    void (*set)(Agent&, bool);
    bool State::*field;
    std::string event;
  };
  const std::vector<SwitchCase> cases = {
      {set_dev_access, &State::dev_access, "dev_access_set"},
      {set_android_dev, &State::android_dev, "android_dev_set"},
      {set_any_program, &State::any_program, "any_program_set"},
      {set_screen_control, &State::screen_control, "screen_control_set"},
  };
  for (const SwitchCase& c : cases) {
    log.clear();
    c.set(*agent, true);
    EXPECT_TRUE(snapshot_state(agent->store).*c.field) << c.event;
    EXPECT_TRUE(saved_state().*c.field) << c.event;
    ASSERT_EQ(log.events(c.event).size(), 1u) << c.event;
    EXPECT_NE(log.events(c.event)[0].find("on=true"), std::string::npos) << c.event;
    EXPECT_TRUE(wake_fired(*agent)) << c.event;
  }
}

TEST_F(AgentTest, CachedLinkSecretReadsTheStoreUntilItKnowsTheSecret) {
  AgentPtr agent = harness.make_agent();

  const auto none = cached_link_secret(*agent);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(cached_link_secret(*agent).value());
  EXPECT_EQ(harness.secrets().calls().get, 2u);  // nothing known: asked again

  harness.secrets().fail_next("The store is locked.");
  const auto failed = cached_link_secret(*agent);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The store is locked.");

  ASSERT_TRUE(harness.secrets().set_secret("s3cret"));
  EXPECT_EQ(cached_link_secret(*agent).value(), "s3cret");
  ASSERT_TRUE(harness.secrets().delete_secret());
  EXPECT_EQ(cached_link_secret(*agent).value(), "s3cret");  // from memory now
  EXPECT_EQ(harness.secrets().calls().get, 4u);
}

TEST_F(AgentTest, ShowWindowHookIsReplacedAndFired) {
  AgentPtr agent = harness.make_agent();
  fire_show_window_hook(*agent);  // no hook: nothing happens

  int first = 0;
  int second = 0;
  set_show_window_hook(*agent, [&] { ++first; });
  fire_show_window_hook(*agent);
  set_show_window_hook(*agent, [&] { ++second; });
  fire_show_window_hook(*agent);
  fire_show_window_hook(*agent);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST_F(AgentTest, WakeUpKeepsOnePermit) {
  AgentPtr agent = harness.make_agent();
  agent->wake.fire();
  agent->wake.fire();
  agent->wake.fire();
  EXPECT_TRUE(wake_fired(*agent));
  EXPECT_FALSE(wake_fired(*agent, std::chrono::milliseconds(50)));
}

}  // namespace
}  // namespace orvanta::agent
