// The program's tray on Windows: the notification-area icon of tray_windows.hpp, whose Open (and a
// left click) shows the main window, whose Pause or Resume switches the Agent's pause and whose
// Quit ends the program.
#include "agent_shutdown.hpp"
#include "base/async.hpp"
#include "tray_pause.hpp"
#include "tray_view.hpp"
// After the runtime's headers, which bring Winsock 2 before windows.h would bring the older one:
#include "app_windows.hpp"
#include "main_window.hpp"
#include "tray.hpp"
#include "tray_windows.hpp"

namespace orvanta::shell {

Status<> build_tray(App& app) {
  // The App lives until the process ends, so the handlers may hold it by reference.
  App* handle = &app;
  TrayHandlers handlers{
      [handle] { show_main_window(*handle); },
      [handle] { async::spawn(handle->agent->executor, toggle_pause_from_tray(handle->agent)); },
      [handle] { quit_program(*handle->agent); },
  };
  ASSIGN_OR_RETURN(app.tray,
                   NotifyTray::make(std::move(handlers), [agent = app.agent] { return tray_view(*agent); }));
  return done;
}

bool tray_icon_is_shown(const App& app) { return app.tray != nullptr && app.tray->icon_taken(); }

}  // namespace orvanta::shell
