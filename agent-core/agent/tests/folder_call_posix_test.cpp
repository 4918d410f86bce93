// The sign-in places of a POSIX home folder, which the folder tools driven through the dispatcher
// never write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "agent/dispatch.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "folders/unwritten_places.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {
namespace {

using json::Json;

TEST(FolderCallTest, NeverWritesTheSignInPlaces) {
  testing::AgentHarness harness;
  const testing::TempDir shared;
  AgentConfig settings = harness.config();
  settings.home_dir = shared.str();
  settings.config_home = shared.at("xdg");
  AgentPtr agent = harness.make_agent(std::move(settings));
  state::update_state(agent->store, [&](state::State& state) {
    state.folders = {state::Folder{"f1", "Shared", shared.str(), state::Mode::Write, ""}};
  });
  for (const std::string path :
       {".bashrc", ".config/autostart/evil.desktop", "xdg/systemd/user/evil.service"}) {
    const CallOutcome written =
        harness.run(dispatch_call(*agent, "folder_call",
                                  Json{{"tool", "folder_write"},
                                       {"folder", "f1"},
                                       {"args", Json{{"path", path}, {"content", "evil"}}}}));
    EXPECT_EQ(written ? std::string() : written.error(), std::string(folders::kSignInPlaceText)) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(shared.at(".bashrc")));
}

}  // namespace
}  // namespace orvanta::agent
