// Whether a StatusNotifier host is on the session bus: org.kde.StatusNotifierWatcher is there and
// its IsStatusNotifierHostRegistered says true. Followed for the life of the program, as watchers
// and panels come and go.
#pragma once

#include <functional>

namespace orvanta::shell {

// Starts watching on the UI thread's main loop. `changed` runs there with the answer: first once
// the bus has been asked (false at once when there is no session bus), then at every change.
void watch_status_notifier_host(std::function<void(bool registered)> changed);

}  // namespace orvanta::shell
