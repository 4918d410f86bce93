#include "tray_view.hpp"

#include <utility>

#include "agent/ui_status.hpp"

namespace orvanta::shell {

using agent::Agent;
using agent::ui_status;

TrayView tray_view(Agent& agent) {
  agent::ui::Status status = ui_status(agent);
  return TrayView{std::move(status.state), status.paused, status.waiting};
}

}  // namespace orvanta::shell
