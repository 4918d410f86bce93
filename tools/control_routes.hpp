// The /control/ endpoints: the control methods of StandInCloud over HTTP, for a person with curl.
#pragma once

#include <httplib.h>

#include "stand_in_cloud.hpp"

namespace orvanta::tools {

void add_control_routes(httplib::Server& server, StandInCloud& cloud);

}  // namespace orvanta::tools
