// The command bridge between the window's page and the program: a script message handler with
// reply on the web view. Calls are answered only for the app's own page in the top frame: the
// script that defines `window.orvanta` goes only into that frame and carries this run's key,
// and the web view must be showing an app page.
#pragma once

#include <webkit2/webkit2.h>

namespace orvanta::shell {

struct App;

// A content manager holding the bridge's script and handler; the window's web view uses it.
// `set_theme` runs at once on the UI thread; every other command runs as a task of the
// Agent's runtime and its answer comes back to the UI thread.
WebKitUserContentManager* make_bridge(App& app);

}  // namespace orvanta::shell
