// The three values of the window's status that the tray and start-up need, read from the Agent.
#pragma once

#include "agent/agent.hpp"
#include "tray_tooltip.hpp"

namespace orvanta::shell {

// The pairing state, the pause switch and how many offers wait for the person, from the
// window's status snapshot.
TrayView tray_view(agent::Agent& agent);

}  // namespace orvanta::shell
