// The window's commands over a real Agent beside the stand-in cloud, with the shell's services
// replaced by recording stand-ins.
#include "window_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/pairing.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "command_arguments.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::shell {

using agent::AgentPtr;
using state::Link;
using state::same_state;
using state::snapshot_state;
using state::State;

namespace {

using json::Json;
using namespace std::chrono_literals;

class WindowCommandsTest : public ::testing::Test {
 protected:
  WindowCommandsTest() {
    agent = link.make_agent();
    ShellActions actions;
    actions.choose_folder = [this]() -> async::Task<FolderChoice> { co_return picker_answer; };
    actions.open_folder = [this](const std::string& folder) -> Status<> {
      if (!open_refusal.empty()) return fail(open_refusal);
      opened.push_back(folder);
      return done;
    };
    actions.autostart_enabled = [this] { return autostart_on; };
    actions.apply_autostart = [this](bool on) -> Status<> {
      if (!autostart_refusal.empty()) return fail(autostart_refusal);
      autostart_on = on;
      return done;
    };
    commands = std::make_unique<WindowCommands>(agent, std::move(actions));
  }

  CommandAnswer run(const std::string& name, Json args = Json::object()) {
    return link.harness.run(commands->run(name, std::move(args)));
  }

  // Pairs through the commands and lets the run loop hear the cloud's confirmation.
  void pair() {
    link.start_run_loop(agent);
    ASSERT_TRUE(run("start_pairing", {{"name", "Desk"}}));
    const Link waiting = snapshot_state(agent->store).link.value_or(Link{});
    ASSERT_TRUE(link.cloud.confirm(waiting.code.value_or(""), "desk", "Desk"));
    ASSERT_TRUE(orvanta::testing::eventually([&] {
      const State state = snapshot_state(agent->store);
      return state.link && state.link->agent.has_value();
    }));
  }

  orvanta::testing::LinkHarness link;
  AgentPtr agent;
  std::unique_ptr<WindowCommands> commands;
  FolderChoice picker_answer = PickerClosed{};
  std::vector<std::string> opened;
  std::string open_refusal;
  bool autostart_on = false;
  std::string autostart_refusal;
};

TEST(WindowCommandNames, AreComparedExactly) {
  const std::vector<std::string_view> page_commands = {"status",
                                                       "start_pairing",
                                                       "cancel_pairing",
                                                       "unpair",
                                                       "allow",
                                                       "revoke",
                                                       "allow_skill",
                                                       "revoke_skill",
                                                       "show_skill_folder",
                                                       "choose_folder",
                                                       "add_folder",
                                                       "update_folder",
                                                       "remove_folder",
                                                       "set_paused",
                                                       "set_any_program",
                                                       "set_screen_control",
                                                       "set_dev_access",
                                                       "set_android_dev",
                                                       "set_autostart",
                                                       "set_theme"};
  std::vector<std::string_view> table;
  for (const WindowCommand& command : window_commands()) table.push_back(command.name);
  EXPECT_EQ(table, page_commands);
  for (const std::string_view name : page_commands) EXPECT_TRUE(is_window_command(name)) << name;
  for (const std::string_view name :
       {"Status", "status ", " status", "set-paused", "SET_PAUSED", "", "stat"}) {
    EXPECT_FALSE(is_window_command(name)) << name;
  }
}

TEST(ThemeArgument, OnlyExactDarkOrLightChooseATheme) {
  const std::vector<std::pair<Json, Theme>> cases = {
      {{{"theme", "dark"}}, Theme::Dark},   {{{"theme", "light"}}, Theme::Light},
      {{{"theme", "Dark"}}, Theme::System}, {{{"theme", "system"}}, Theme::System},
      {{{"theme", ""}}, Theme::System},     {{{"theme", nullptr}}, Theme::System},
      {Json::object(), Theme::System},      {{{"name", "dark"}}, Theme::System},
  };
  for (const auto& [args, theme] : cases) {
    Result<Theme> read = theme_argument(args);
    ASSERT_TRUE(read) << args.dump();
    EXPECT_EQ(*read, theme) << args.dump();
  }
  Result<Theme> refused = theme_argument({{"theme", 1}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("`theme`"), std::string::npos);
  EXPECT_NE(refused.error().find("`set_theme`"), std::string::npos);
}

TEST_F(WindowCommandsTest, ANameThatIsNotACommandRunsNothing) {
  for (const std::string name : {"Set_paused", "set_paused ", "set-paused"}) {
    const CommandAnswer answer = run(name, {{"paused", true}});
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), unknown_command_text(name));
  }
  EXPECT_FALSE(snapshot_state(agent->store).paused);
}

TEST_F(WindowCommandsTest, AMissingOrMistypedArgumentIsRefusedBeforeAnythingRuns) {
  struct Case {
    std::string command;
    Json args;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"allow", Json::object(), "name"},
      {"allow", {{"name", 42}}, "name"},
      {"allow", {{"name", nullptr}}, "name"},
      {"revoke_skill", {{"name", true}}, "name"},
      {"start_pairing", {{"name", Json::array()}}, "name"},
      {"set_paused", {{"paused", "true"}}, "paused"},
      {"set_dev_access", {{"on", 1}}, "on"},
      {"set_autostart", Json::object(), "on"},
      {"add_folder", {{"path", "/tmp"}, {"name", "t"}, {"mode", "read"}}, "description"},
      {"add_folder", {{"name", "t"}, {"mode", 5}, {"description", ""}}, "path"},
      {"update_folder", {{"id", 7}, {"name", "t"}, {"mode", "read"}, {"description", ""}}, "id"},
      {"remove_folder", {{"id", nullptr}}, "id"},
      {"set_paused", Json::array({true}), "paused"},
  };
  const State before = snapshot_state(agent->store);
  for (const Case& c : cases) {
    const CommandAnswer answer = run(c.command, c.args);
    ASSERT_FALSE(answer) << c.command << " " << c.args.dump();
    EXPECT_NE(answer.error().find("`" + c.key + "`"), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find("`" + c.command + "`"), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(same_state(snapshot_state(agent->store), before));
  EXPECT_FALSE(autostart_on);
}

TEST_F(WindowCommandsTest, TheSwitchesAnswerNullAndChangeTheState) {
  const std::vector<std::pair<std::string, bool State::*>> switches = {
      {"set_any_program", &State::any_program},
      {"set_screen_control", &State::screen_control},
      {"set_dev_access", &State::dev_access},
      {"set_android_dev", &State::android_dev},
  };
  for (const auto& [command, field] : switches) {
    for (const bool on : {true, true, false, false}) {
      const CommandAnswer answer = run(command, {{"on", on}, {"paused", !on}});
      ASSERT_TRUE(answer) << command;
      EXPECT_EQ(*answer, Json(nullptr));
      EXPECT_EQ(snapshot_state(agent->store).*field, on) << command;
    }
  }
  for (const bool paused : {true, true, false}) {
    const CommandAnswer answer = run("set_paused", {{"paused", paused}, {"name", "ignored"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Json(nullptr));
    EXPECT_EQ(snapshot_state(agent->store).paused, paused);
  }
}

TEST_F(WindowCommandsTest, PairingCancelAndUnpairAnswerNull) {
  const CommandAnswer blank = run("start_pairing", {{"name", "   "}});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "Type a name for the agent: one line, up to 60 characters.");

  for (const std::string command : {"cancel_pairing", "unpair"}) {
    const CommandAnswer answer = run(command);
    ASSERT_TRUE(answer) << command;
    EXPECT_EQ(*answer, Json(nullptr));
  }
  const CommandAnswer started = run("start_pairing", {{"name", " Desk "}});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started, Json(nullptr));
  const std::optional<Link> waiting = snapshot_state(agent->store).link;
  ASSERT_TRUE(waiting.has_value());
  EXPECT_EQ(waiting->name, "Desk");
  ASSERT_TRUE(run("cancel_pairing"));
  EXPECT_FALSE(snapshot_state(agent->store).link.has_value());
}

TEST_F(WindowCommandsTest, FoldersAreAddedChangedAndRemoved) {
  const orvanta::testing::TempDir folder;
  const Json added_args = {{"path", folder.str()}, {"name", "Notes"}, {"mode", "read"}, {"description", ""}};
  const CommandAnswer unpaired = run("add_folder", added_args);
  ASSERT_FALSE(unpaired);
  EXPECT_EQ(unpaired.error(), "This PC is not paired.");

  pair();
  const CommandAnswer added = run("add_folder", added_args);
  ASSERT_TRUE(added) << added.error();
  ASSERT_TRUE(added->is_string());
  const std::string id = added->get<std::string>();
  ASSERT_EQ(snapshot_state(agent->store).folders.size(), 1u);

  const CommandAnswer updated =
      run("update_folder", {{"id", id}, {"name", "Work"}, {"mode", "write"}, {"description", "Drafts"}});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(*updated, Json(nullptr));
  EXPECT_EQ(snapshot_state(agent->store).folders.at(0).name, "Work");

  const CommandAnswer removed = run("remove_folder", {{"id", id}});
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, Json(nullptr));
  EXPECT_TRUE(snapshot_state(agent->store).folders.empty());
  const CommandAnswer again = run("remove_folder", {{"id", id}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "There is no folder '" + id + "' here.");
}

TEST_F(WindowCommandsTest, ChooseFolderAnswersThePickersOutcome) {
  struct Case {
    FolderChoice choice;
    std::optional<Json> value;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {FolderChosen{"/home/ana/Notes"}, Json("/home/ana/Notes"), ""},
      {FolderCancelled{}, Json(nullptr), ""},
      {PickerClosed{}, std::nullopt, "The folder picker closed."},
      {FolderUnusable{"it is not on this PC"}, std::nullopt,
       "That folder could not be used: it is not on this PC"},
  };
  for (const Case& c : cases) {
    picker_answer = c.choice;
    const CommandAnswer answer = run("choose_folder");
    if (c.value) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(*answer, *c.value);
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.refusal);
    }
  }
  EXPECT_TRUE(snapshot_state(agent->store).folders.empty());
}

TEST_F(WindowCommandsTest, SetAutostartAnswersTheSentenceOfItsFailure) {
  ASSERT_TRUE(run("set_autostart", {{"on", true}}));
  EXPECT_TRUE(autostart_on);
  autostart_refusal = "Start at sign-in could not be turned off: Permission denied (os error 13)";
  const CommandAnswer refused = run("set_autostart", {{"on", false}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), autostart_refusal);
  EXPECT_TRUE(autostart_on);
}

TEST_F(WindowCommandsTest, StatusIsTheSnapshotWithAutostartLast) {
  orvanta::testing::LogCapture log;
  const std::vector<std::string> keys = {
      "state",          "note",       "code",        "expires_in", "name",
      "message",        "agent",      "connected",   "paused",     "any_program",
      "screen_control", "dev_access", "android_dev", "programs",   "skills",
      "folders",        "waiting",    "storing",     "cloud_url",  "cloud_url_source",
      "device_name",    "version",    "autostart",
  };
  for (const bool on : {false, true}) {
    autostart_on = on;
    const CommandAnswer answer = run("status", {{"name", "ignored"}});
    ASSERT_TRUE(answer) << answer.error();
    std::vector<std::string> read;
    for (const auto& member : answer->items()) read.push_back(member.key());
    EXPECT_EQ(read, keys);
    EXPECT_EQ((*answer)["state"], "unpaired");
    EXPECT_EQ((*answer)["device_name"], "Test PC");
    EXPECT_EQ((*answer)["version"], "0.2.0");
    EXPECT_EQ((*answer)["autostart"], on);
  }
  // The first call of the process writes window_ready; no later one does.
  EXPECT_EQ(log.events("window_ready").size(), 1u);
  EXPECT_NE(log.lines().at(0).find("  INFO orvanta_agent: window_ready"), std::string::npos);
}

TEST_F(WindowCommandsTest, ProgramsAreAllowedAndRevoked) {
  pair();
  ASSERT_TRUE(link.cloud.set_program_offers(Json::array(
      {{{"name", "greet"}, {"description", "Says hello"}, {"command", "echo"}, {"args", Json::array()}}})));
  ASSERT_TRUE(orvanta::testing::eventually([&] { return !snapshot_state(agent->store).programs.empty(); }));

  const CommandAnswer unknown = run("allow", {{"name", "nope"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "There is no program 'nope' to allow.");

  const CommandAnswer allowed = run("allow", {{"name", "greet"}});
  ASSERT_TRUE(allowed) << allowed.error();
  EXPECT_EQ(*allowed, Json(nullptr));
  ASSERT_EQ(snapshot_state(agent->store).approved.size(), 1u);
  EXPECT_EQ((*run("status"))["programs"][0]["status"], "approved");

  for (int i = 0; i < 2; ++i) {
    const CommandAnswer revoked = run("revoke", {{"name", "greet"}});
    ASSERT_TRUE(revoked);
    EXPECT_EQ(*revoked, Json(nullptr));
    EXPECT_TRUE(snapshot_state(agent->store).approved.empty());
  }
}

TEST_F(WindowCommandsTest, TheSkillFolderIsShownInTheFileManager) {
  pair();
  const std::string id(64, 'a');
  ASSERT_TRUE(link.cloud.set_skill_offers(Json::array(
      {{{"name", "notes"}, {"files", Json::array({{{"path", "SKILL.md"}, {"id", id}, {"size", 10}}})}}})));
  ASSERT_TRUE(orvanta::testing::eventually([&] { return !snapshot_state(agent->store).skills.empty(); }));

  const CommandAnswer shown = run("show_skill_folder", {{"name", "notes"}});
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(*shown, Json(nullptr));
  const std::string folder = link.harness.state_dir().at("skills/notes");
  EXPECT_EQ(opened, std::vector<std::string>{folder});
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  const CommandAnswer unknown = run("show_skill_folder", {{"name", "nope"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "There is no skill 'nope' here.");
  EXPECT_EQ(opened.size(), 1u);

  open_refusal = "No such file or directory (os error 2)";
  const CommandAnswer refused = run("show_skill_folder", {{"name", "notes"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The file manager could not be asked: No such file or directory (os error 2)");

  const CommandAnswer not_offered = run("allow_skill", {{"name", "nope"}});
  EXPECT_FALSE(not_offered);
  for (const std::string name : {"notes", "nope"}) {
    const CommandAnswer revoked = run("revoke_skill", {{"name", name}});
    ASSERT_TRUE(revoked) << name;
    EXPECT_EQ(*revoked, Json(nullptr));
  }
}

}  // namespace
}  // namespace orvanta::shell
