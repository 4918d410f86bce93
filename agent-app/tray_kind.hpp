// Which tray icon the desktop is given. Today's desktops show StatusNotifierItems: a panel (the
// StatusNotifier host) finds them through org.kde.StatusNotifierWatcher on the session bus. Where
// no host is there, the older XEmbed tray icon (GtkStatusIcon) stands in.
#pragma once

#include <optional>
#include <string_view>

namespace orvanta::shell {

enum class TrayKind { StatusNotifier, StatusIcon };

// What is known of the session bus at one moment.
struct TrayFacts {
  bool host_known = false;       // the watcher has been asked (or the bus cannot be reached)
  bool host_registered = false;  // a watcher is there and says a host is registered with it
  bool item_registered = false;  // the watcher took this program's item
  bool grace_over = false;       // the first moments after start are over
};

// The StatusNotifierItem once both the host and the item are registered; the status icon when
// there is no host, or the item was not taken within the first moments. Nothing while that is
// not known yet, so that no icon flickers in and out at start.
std::optional<TrayKind> choose_tray_kind(const TrayFacts& facts);

// "status_notifier" or "status_icon", as the log names them.
std::string_view tray_kind_name(TrayKind kind);

}  // namespace orvanta::shell
