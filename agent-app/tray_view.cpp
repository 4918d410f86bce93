#include "tray_view.hpp"

#include <utility>

#include "agent/ui_status.hpp"

namespace orvanta::shell {

TrayView tray_view(Agent& agent) {
  ui::Status status = ui_status(agent);
  return TrayView{std::move(status.state), status.paused, status.waiting};
}

}  // namespace orvanta::shell
