// The three values of the window's status that the tray and start-up need, read from the Agent.
#pragma once

#include "agent/agent.hpp"
#include "tray_tooltip.hpp"

namespace orvanta::shell {

// The pairing state, the pause switch and how many offers wait for the person, as the window's
// status gives them; cheap enough to read every second on the UI thread (no file is looked at).
TrayView tray_view(agent::Agent& agent);

}  // namespace orvanta::shell
