// Forgetting a pairing when the system's permission bits keep a folder from being removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "agent/poll_answers.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {
namespace {

class PollAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent = link_harness.make_agent();
    link_harness.pair(agent);
  }

  testing::LinkHarness link_harness;
  AgentPtr agent;
};

TEST_F(PollAnswersTest, AFolderThatCannotBeRemovedIsLoggedAndTheNextIsStillTried) {
  if (::geteuid() == 0) GTEST_SKIP() << "the file permissions that make the removal fail do not bind root";
  const testing::TempDir& dir = link_harness.harness.state_dir();
  dir.write("skills/notes/SKILL.md", "x");
  dir.write("skill-cache/abc", "x");
  namespace fs = std::filesystem;
  fs::permissions(dir.at("skills"), fs::perms::owner_read | fs::perms::owner_exec);
  testing::LogCapture log;
  forget_pairing(*agent, std::nullopt);
  fs::permissions(dir.at("skills"), fs::perms::owner_all);
  ASSERT_EQ(log.events("skills_not_removed").size(), 1u);
  EXPECT_NE(log.events("skills_not_removed")[0].find("(os error 13)"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.at("skill-cache")));
  EXPECT_FALSE(link_harness.harness.secrets().secret());
}

}  // namespace
}  // namespace orvanta::agent
