// A skill's script whose program was replaced by a symbolic link leading out of the skill's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "agent/skill_run.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {
namespace {

namespace fs = std::filesystem;
using json::Json;

TEST(SkillRunTest, RefusesAProgramThatIsNowALinkOutOfTheFolder) {
  testing::AgentHarness harness;
  AgentPtr agent = harness.make_agent();
  const std::string folder = harness.state_dir().at("skills/tools");
  fs::create_directories(folder + "/bin");
  fs::create_symlink("/bin/echo", folder + "/bin/tool");
  const state::SyncedFile md{"SKILL.md", std::string(64, 'a'), 3};
  state::update_state(agent->store, [&](state::State& s) {
    s.skills = {Json{{"name", "tools"},
                     {"files", Json::array({Json{{"path", md.path}, {"id", md.id}, {"size", 3}}})}}};
    s.approved_skills = {state::ApprovedSkill{
        "tools", {md}, {state::ApprovedScript{"run", "bin/tool hi", "", folder + "/bin/tool", true}}}};
  });
  testing::LogCapture log;
  const Result<Json> outcome =
      harness.run(run_skill_call(*agent, Json{{"skill", "tools"}, {"script", "run"}}));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "The program of 'run' is no longer where it was (" + folder +
                "/bin/tool). The person can allow the skill 'tools' again in Orvanta Agent.");
  EXPECT_TRUE(log.events("script_started").empty());
}

}  // namespace
}  // namespace orvanta::agent
