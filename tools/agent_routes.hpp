// The agent-link API under /api/v1/agent-links, answered from the stand-in cloud's state.
#pragma once

#include <httplib.h>

#include "cloud_state.hpp"

namespace orvanta::tools {

void add_agent_routes(httplib::Server& server, CloudState& state);

}  // namespace orvanta::tools
