#include "tray_pause.hpp"

#include "agent/results.hpp"
#include "tray_view.hpp"

namespace orvanta::shell {

async::Task<void> toggle_pause_from_tray(agent::AgentPtr agent) {
  const bool paused = tray_view(*agent).paused;
  co_await agent::apply_paused(agent, !paused);
}

}  // namespace orvanta::shell
