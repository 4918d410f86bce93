// The tray's texts, and the three status values it reads, from a real Agent beside the stand-in
// cloud.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/pairing.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "state/state_store.hpp"
#include "tray_kind.hpp"
#include "tray_tooltip.hpp"
#include "tray_view.hpp"

namespace orvanta::shell {

using agent::AgentPtr;
using agent::unpair;
using state::State;
using state::update_state;

namespace {

using json::Json;

TEST(TrayTooltip, TheFirstRuleThatFits) {
  struct Case {
    std::string state;
    bool paused;
    std::uint64_t waiting;
    std::string tooltip;
  };
  const std::vector<Case> cases = {
      {"paired", false, 3, "Orvanta Agent: 3 waiting for you to allow"},
      {"paired", true, 3, "Orvanta Agent: paused"},
      {"unpaired", true, 3, "Orvanta Agent: not paired"},
      {"waiting", false, 0, "Orvanta Agent: not paired"},
      {"refused", false, 1, "Orvanta Agent: not paired"},
      {"paired", false, 0, "Orvanta Agent"},
      {"paired", false, 1, "Orvanta Agent: 1 waiting for you to allow"},
  };
  for (const Case& c : cases) EXPECT_EQ(tray_tooltip(c.state, c.paused, c.waiting), c.tooltip);
  EXPECT_EQ(pause_item_text(false), "Pause running programs");
  EXPECT_EQ(pause_item_text(true), "Resume running programs");
}

TEST(TrayTooltip, TheWindowStartsHiddenOnlyWhenPairedWithNothingWaiting) {
  EXPECT_FALSE(window_starts_visible({"paired", false, 0}));
  EXPECT_FALSE(window_starts_visible({"paired", true, 0}));
  EXPECT_TRUE(window_starts_visible({"paired", false, 2}));
  EXPECT_TRUE(window_starts_visible({"unpaired", false, 0}));
  EXPECT_TRUE(window_starts_visible({"waiting", false, 0}));
  EXPECT_TRUE(window_starts_visible({"refused", false, 0}));
}

TEST(TrayKind, TheItemWhenAHostTookItTheStatusIconWhenThereIsNoneNothingWhileUnknown) {
  struct Case {
    TrayFacts facts;  // host known, host registered, item registered, grace over
    std::optional<TrayKind> kind;
  };
  const std::vector<Case> cases = {
      {{false, false, false, false}, std::nullopt},           // the bus not asked yet
      {{true, false, false, false}, TrayKind::StatusIcon},    // no watcher, or no host
      {{true, true, false, false}, std::nullopt},             // a host; the item not taken yet
      {{true, true, true, false}, TrayKind::StatusNotifier},  // both registered
      {{true, true, false, true}, TrayKind::StatusIcon},      // the watcher never took the item
      {{true, false, true, false}, TrayKind::StatusIcon},     // taken, but no panel shows it
      {{false, false, false, true}, TrayKind::StatusIcon},    // the bus never answered
      {{true, true, true, true}, TrayKind::StatusNotifier},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_tray_kind(c.facts), c.kind)
        << c.facts.host_known << c.facts.host_registered << c.facts.item_registered << c.facts.grace_over;
  }
  EXPECT_EQ(tray_kind_name(TrayKind::StatusNotifier), "status_notifier");
  EXPECT_EQ(tray_kind_name(TrayKind::StatusIcon), "status_icon");
}

TEST(TrayView, FollowsThePairingThePauseAndTheOffers) {
  orvanta::testing::LinkHarness link;
  AgentPtr agent = link.make_agent();
  EXPECT_EQ(tray_view(*agent), (TrayView{"unpaired", false, 0}));
  link.start_run_loop(agent);
  link.pair(agent);
  EXPECT_EQ(tray_view(*agent).state, "waiting");
  ASSERT_TRUE(orvanta::testing::eventually([&] { return tray_view(*agent).state == "paired"; }));

  ASSERT_TRUE(link.cloud.set_program_offers(Json::array({
      {{"name", "greet"}, {"description", "Says hello"}, {"command", "echo"}, {"args", Json::array()}},
      {{"name", "list"}, {"description", "Lists files"}, {"command", "ls"}, {"args", Json::array()}},
  })));
  ASSERT_TRUE(orvanta::testing::eventually([&] { return tray_view(*agent).waiting == 2; }));
  update_state(agent->store, [](State& state) { state.paused = true; });
  EXPECT_EQ(tray_view(*agent), (TrayView{"paired", true, 2}));

  link.harness.run(unpair(agent));
  EXPECT_EQ(tray_view(*agent).state, "unpaired");
}

}  // namespace
}  // namespace orvanta::shell
