// The steps of setup_app, the same on every system over that system's App: the main window
// (visible unless the PC is paired with nothing waiting), the tray, the pointer ring's window,
// the Agent's show-window hook, the wake listener and the Agent's run loop.
#pragma once

#include "agent/run_loop.hpp"
#include "base/log.hpp"
#include "base/result.hpp"
#include "main_window.hpp"
#include "pointer_window.hpp"
#include "tray.hpp"
#include "tray_view.hpp"
#include "ui_thread.hpp"
#include "wake_listener.hpp"

namespace orvanta::shell {

template <typename AppOfSystem>
Status<> run_setup_steps(AppOfSystem& app) {
  const bool visible = window_starts_visible(tray_view(*app.agent));
  if (Status<> window = create_main_window(app, visible); !window) return window;
  if (Status<> tray = build_tray(app); !tray) return tray;
  if (Status<> ring = create_pointer_window(*app.screen, app); !ring) return ring;

  // The App lives until the process ends, so the jobs may hold it by reference.
  AppOfSystem* handle = &app;
  agent::set_show_window_hook(*app.agent,
                              [handle] { post_to_ui([handle] { bring_window_forward(*handle); }); });
  if (Status<> wake = start_wake_listener(app.state_dir,
                                          [handle] { post_to_ui([handle] { show_main_window(*handle); }); });
      !wake) {
    log::warn(log::kShell, "wake_listen_failed", {log::shown("error", wake.error())});
  }
  async::spawn(app.agent->executor, agent::run_loop(app.agent));
  return done;
}

}  // namespace orvanta::shell
