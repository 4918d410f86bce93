#include "agent/dev_file_call.hpp"

#include <gtest/gtest.h>

#include <string>

#include "agent/call_gates.hpp"
#include "agent/dispatch.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::agent {

using state::State;
using state::update_state;

namespace {

using json::Json;

class DevFileCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AgentConfig settings = harness.config();
    settings.home_dir = home.str();
    agent = harness.make_agent(std::move(settings));
    update_state(agent->store, [](State& state) { state.dev_access = true; });
  }

  CallOutcome call(Json args) { return harness.run(dispatch_call(*agent, "dev_file", std::move(args))); }

  testing::TempDir home;
  testing::AgentHarness harness;
  AgentPtr agent;
};

TEST_F(DevFileCallTest, RunsTheFileToolsInTheHomeFolderAndLogsTheTool) {
  testing::LogCapture log;
  EXPECT_EQ(*call(Json{{"tool", "write"}, {"path", "src/a.txt"}, {"content", "one \"two\"\n"}}),
            (Json{{"text", "Wrote " + home.at("src/a.txt") + " (10 bytes)."}}));
  // The answer is the text itself, not a JSON string of it.
  EXPECT_EQ(*call(Json{{"tool", "read"}, {"path", "src/a.txt"}}), (Json{{"text", "     1\tone \"two\""}}));
  EXPECT_EQ(*call(Json{{"tool", "grep"}, {"pattern", "two"}}),
            (Json{{"text", "Under " + home.str() + ":\nsrc/a.txt:1:one \"two\""}}));
  EXPECT_EQ(call(Json{{"tool", "Read"}}).error(),
            "'Read' is not a file tool: read, write, edit, glob, grep or list.");
  EXPECT_EQ(call(Json{{"tool", 1}}).error(), "'' is not a file tool: read, write, edit, glob, grep or list.");

  const std::vector<std::string> events = log.events("dev_file");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_NE(events[0].find("tool=\"write\""), std::string::npos) << events[0];
  EXPECT_NE(events[3].find("tool=\"Read\""), std::string::npos) << events[3];
  EXPECT_NE(events[4].find("tool=\"\""), std::string::npos) << events[4];
}

TEST_F(DevFileCallTest, LongAnswersAreCutAtFiftyThousandCharacters) {
  for (int i = 0; i < 500; ++i) home.write("many/" + std::string(150, 'n') + std::to_string(1000 + i), "");
  const std::string listed = call(Json{{"tool", "list"}, {"path", "many"}})->at("text");
  EXPECT_EQ(listed.substr(listed.size() - 35), "\n\u2026[truncated at 50000 characters]");
}

TEST_F(DevFileCallTest, NothingRunsWhilePausedOrWithDeveloperAccessOff) {
  testing::LogCapture log;
  update_state(agent->store, [](State& state) { state.dev_access = false; });
  EXPECT_EQ(call(Json{{"tool", "write"}, {"path", "x"}, {"content", ""}}).error(), kDevAccessOffSentence);
  update_state(agent->store, [](State& state) { state.paused = true; });
  EXPECT_EQ(call(Json{{"tool", "write"}, {"path", "x"}, {"content", ""}}).error(), kPausedSentence);
  EXPECT_FALSE(std::filesystem::exists(home.at("x")));
  EXPECT_TRUE(log.events("dev_file").empty());
}

}  // namespace
}  // namespace orvanta::agent
