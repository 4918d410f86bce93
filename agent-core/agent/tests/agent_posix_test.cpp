// Sharing a folder through a symbolic link that leads into the agent's own state folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "agent/agent.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {
namespace {

namespace fs = std::filesystem;

TEST(AgentLinkTest, AddFolderRefusesALinkToTheStateFolderAndChangesNothing) {
  testing::AgentHarness harness;
  state::State paired;
  paired.link = testing::paired_link();
  ASSERT_TRUE(state::save_state(harness.state_file(), paired));
  const auto written = fs::last_write_time(harness.state_file());
  AgentPtr agent = harness.make_agent();
  testing::LogCapture log;

  const testing::TempDir elsewhere;
  fs::create_directory_symlink(harness.state_dir().str(), elsewhere.at("state_link"));
  const Result<std::string> added = add_folder(*agent, elsewhere.at("state_link"), "", "read", "");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(),
            "Orvanta Agent keeps its own files in that folder, and the folder tools never touch them: pick "
            "another folder.");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(testing::wake_fired(*agent, std::chrono::milliseconds(50)));
  EXPECT_EQ(fs::last_write_time(harness.state_file()), written);
}

}  // namespace
}  // namespace orvanta::agent
