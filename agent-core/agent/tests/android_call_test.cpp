// The android_dev call end to end through the dispatcher, against the stand-in adb: its gates,
// the adb look-up, its log event, the State it reads for pushes, and adb stopped with the call.
#include "agent/android_call.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "agent/call_gates.hpp"
#include "agent/dispatch.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "android/tests/standin_adb_support.hpp"
#include "platform/host_paths.hpp"
#include "platform/path_text.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::State;
using state::update_state;

namespace {

using json::Json;
using testing::Args;

class AndroidCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AgentConfig settings = harness.config();
    settings.search_path = platform::host_path_flavor().join_search_path({"/nowhere", adb.bin()}).value();
    settings.home_dir = home.str();
    agent = harness.make_agent(std::move(settings));
    change([](State& state) { state.android_dev = true; });
  }

  CallOutcome call(Json args) {
    return testing::run_on(agent->executor, dispatch_call(*agent, "android_dev", std::move(args)));
  }

  template <typename Change>
  void change(Change&& change_state) {
    update_state(agent->store, std::forward<Change>(change_state));
  }

  testing::AgentHarness harness;
  testing::StandinAdb adb;
  testing::TempDir home;
  AgentPtr agent;
};

TEST_F(AndroidCallTest, RunsTheNamedToolAndLogsIt) {
  testing::LogCapture log;
  const CallOutcome pressed = call(Json{{"tool", "android_key"}, {"args", Json{{"key", "home"}}}});
  ASSERT_TRUE(pressed) << pressed.error();
  EXPECT_EQ(*pressed, (Json{{"text", "Pressed home."}}));
  EXPECT_EQ(adb.calls(),
            (std::vector<Args>{{"devices"}, {"-s", "emulator-5554", "shell", "input keyevent 3"}}));
  const auto events = log.events("android_dev");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].ends_with(R"(android_dev tool="android_key")")) << events[0];

  // No tool, or no args: the frame words it; args that are no object have no members.
  EXPECT_EQ(call(Json::object()).error(), "There is no tool named ''.");
  EXPECT_EQ(call(Json{{"tool", 5}}).error(), "There is no tool named ''.");
  EXPECT_EQ(call(Json{{"tool", "android_tap"}}).error(),
            "Give `x` and `y`, the point in the phone's pixels.");
  EXPECT_EQ(call(Json{{"tool", "android_tap"}, {"args", nullptr}}).error(),
            "Give `x` and `y`, the point in the phone's pixels.");
  EXPECT_EQ(call(Json{{"tool", "android_tap"}, {"args", Json::array({1, 2})}}).error(),
            "Give `x` and `y`, the point in the phone's pixels.");
  EXPECT_EQ(log.events("android_dev").size(), 6u);
}

TEST_F(AndroidCallTest, GatesComeFirstThenAdbMustBeThere) {
  testing::LogCapture log;
  change([](State& state) { state.android_dev = false; });
  EXPECT_EQ(call(Json{{"tool", "android_devices"}}).error(), kAndroidOffSentence);
  change([](State& state) { state.android_dev = state.paused = true; });
  EXPECT_EQ(call(Json{{"tool", "android_devices"}}).error(), kPausedSentence);
  EXPECT_TRUE(adb.calls().empty());

  change([](State& state) { state.paused = false; });
  AgentConfig settings = harness.config();
  settings.search_path = home.str();
  agent = harness.make_agent(std::move(settings));
  EXPECT_EQ(call(Json{{"tool", "android_devices"}}).error(), kNoAdbSentence);
  EXPECT_EQ(call(Json{{"tool", "no_such_tool"}}).error(), kNoAdbSentence);
  EXPECT_TRUE(log.lines().empty());
}

// The Android switch alone opens no file of the PC to a push or an install.
TEST_F(AndroidCallTest, SendsTheSharedFoldersFilesOrAnyWithDeveloperAccess) {
  home.write("Shared/plan.txt", "p");
  home.write("Shared/app.apk", "PK");
  const std::string other = home.write("Private/keys.txt", "k");
  const std::string other_apk = home.write("Private/other.apk", "PK other");
  const auto push = [&](const std::string& file) {
    return call(Json{{"tool", "android_push"}, {"args", Json{{"file", file}}}});
  };
  const auto install = [&](const std::string& apk) {
    return call(Json{{"tool", "android_install"}, {"args", Json{{"apk", apk}}}});
  };
  const std::string refused = "Only files in the folders the person shares in Orvanta Agent";
  EXPECT_TRUE(push(other).error().starts_with(refused));
  EXPECT_TRUE(install("Shared/app.apk").error().starts_with(refused));
  change([&](State& state) {
    state.folders.push_back(
        state::Folder{std::string(32, 'a'), "Shared", home.at("Shared"), state::Mode::Read, ""});
  });
  EXPECT_TRUE(push("Shared/plan.txt"));
  EXPECT_TRUE(install("Shared/app.apk"));
  EXPECT_TRUE(push(other).error().starts_with(refused));
  EXPECT_TRUE(install(other_apk).error().starts_with(refused));
  change([](State& state) { state.dev_access = true; });
  EXPECT_TRUE(push(other));
  EXPECT_TRUE(install(other_apk));
  // What adb read, by the file's own name: the shared files, then the others with developer access.
  std::vector<std::pair<std::string, std::string>> sent;
  for (const Args& one : adb.sent())
    sent.emplace_back(std::filesystem::path(one.at(0)).filename().string(), one.at(1));
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                      {"plan.txt", "p"}, {"app.apk", "PK"}, {"keys.txt", "k"}, {"other.apk", "PK other"}}));
}

TEST_F(AndroidCallTest, PulledFilesGoToTheHomeFoldersDownloads) {
  const CallOutcome pulled = call(Json{{"tool", "android_pull"}, {"args", Json{{"path", "/sdcard/a.txt"}}}});
  ASSERT_TRUE(pulled) << pulled.error();
  EXPECT_EQ(*pulled,
            (Json{{"text", "Downloaded /sdcard/a.txt to " +
                               platform::utf8_from_path(home.path() / "Downloads" / "Orvanta" / "a.txt") +
                               " (1 KB)."}}));
  EXPECT_EQ(testing::read_file(home.at("Downloads/Orvanta/a.txt")), "pulled from /sdcard/a.txt\n");
}

TEST_F(AndroidCallTest, AnAbortedCallStopsAdb) {
  adb.plan({{"rules", Json::array({testing::answer({"-s", "emulator-5554", "shell", "sleep 100"},
                                                   {{"sleep_ms", 60000}})})}});
  const async::TaskHandle task = async::spawn(agent->executor, [](Agent* target) -> async::Task<void> {
    Json args{{"tool", "android_shell"}, {"args", Json{{"command", "sleep 100"}}}};
    const CallOutcome ignored = co_await dispatch_call(*target, "android_dev", std::move(args));
    (void)ignored;
  }(agent.get()));
  std::optional<pid_t> pid;
  for (int i = 0; i < 1000; ++i) {
    if (adb.calls().size() == 2) pid = adb.pid_in("adb-run.pid");
    if (pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(pid);
  task.abort();
  EXPECT_TRUE(testing::process_gone(*pid));
}

}  // namespace
}  // namespace orvanta::agent
