#include "tray_kind.hpp"

namespace orvanta::shell {

std::optional<TrayKind> choose_tray_kind(const TrayFacts& facts) {
  if (facts.host_registered && facts.item_registered) return TrayKind::StatusNotifier;
  if (facts.grace_over) return TrayKind::StatusIcon;
  if (!facts.host_known || facts.host_registered) return std::nullopt;  // still to be told
  return TrayKind::StatusIcon;
}

std::string_view tray_kind_name(TrayKind kind) {
  return kind == TrayKind::StatusNotifier ? "status_notifier" : "status_icon";
}

}  // namespace orvanta::shell
