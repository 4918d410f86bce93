#include "app_setup.hpp"

#include "agent/run_loop.hpp"
#include "app.hpp"
#include "base/log.hpp"
#include "main_window.hpp"
#include "pointer_window.hpp"
#include "tray.hpp"
#include "tray_view.hpp"
#include "ui_thread.hpp"
#include "wake_listener.hpp"

namespace orvanta::shell {

using agent::run_loop;
using agent::set_show_window_hook;

Status<> setup_app(App& app) {
  const bool visible = window_starts_visible(tray_view(*app.agent));
  if (Status<> window = create_main_window(app, visible); !window) return window;
  if (Status<> tray = build_tray(app); !tray) return tray;
  if (Status<> ring = create_pointer_window(*app.screen, app); !ring) return ring;

  // The App lives until the process ends, so the jobs may hold it by reference.
  App* handle = &app;
  set_show_window_hook(*app.agent, [handle] { post_to_ui([handle] { bring_window_forward(*handle); }); });
  if (Status<> wake = start_wake_listener(app.state_dir,
                                          [handle] { post_to_ui([handle] { show_main_window(*handle); }); });
      !wake) {
    log::warn(log::kShell, "wake_listen_failed", {log::shown("error", wake.error())});
  }
  async::spawn(app.agent->executor, run_loop(app.agent));
  return done;
}

}  // namespace orvanta::shell
