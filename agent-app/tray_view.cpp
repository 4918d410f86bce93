#include "tray_view.hpp"

#include <utility>

#include "agent/ui_status.hpp"

namespace orvanta::shell {

using agent::Agent;
using agent::ui_summary;

TrayView tray_view(Agent& agent) {
  agent::ui::Summary summary = ui_summary(agent);
  return TrayView{std::move(summary.state), summary.paused, summary.waiting};
}

}  // namespace orvanta::shell
