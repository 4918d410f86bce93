// Orvanta Agent on Windows, a program of the GUI subsystem (no console window of its own): the
// shared start-up up to the Agent, then COM for the UI thread, the application object with the
// window's commands, and the UI thread's message loop, whose first job is set-up. Only the tray's
// Quit ends it (exit code 0); a set-up that fails ends it with exit code 101.
#include "agent_startup.hpp"
// After the runtime's headers, which bring Winsock 2 before windows.h would bring the older one:
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "app_setup.hpp"
#include "app_windows.hpp"
#include "folder_picker.hpp"
#include "platform/host_fs.hpp"
#include "start_failure_windows.hpp"
#include "tray_windows.hpp"
#include "ui_loop_windows.hpp"
#include "ui_thread.hpp"
#include "webview_host_windows.hpp"

namespace {

using namespace orvanta;
using namespace orvanta::shell;

void print_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const EnvLookup env = process_environment();
  SystemStartup system;
  system.pdf_reader_name = "orvanta-pdf-text.exe";
  std::variant<StartedAgent, StartEnds> started = start_agent(env, system);
  if (const auto* ends = std::get_if<StartEnds>(&started)) {
    if (ends->message) print_line(*ends->message);
    return ends->exit_code;
  }
  StartedAgent& running = std::get<StartedAgent>(started);  // the lock and the runtime live until the end
  const agent::AgentPtr agent = running.agent;

  // The main thread is the UI thread, where the web views and the folder picker live: COM
  // objects of a single-threaded apartment.
  if (const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      FAILED(com)) {
    end_with_start_failure("COM could not be started: " + platform::os_error_text(static_cast<int>(com)));
  }

  auto* app = new App;  // lives until the process ends
  app->state_dir = running.state_dir;
  app->agent = agent;
  app->screen = running.screen;
  app->commands = make_window_commands(agent, env, [app] { return choose_folder_with_picker(*app); });

  post_to_ui([app] {
    if (Status<> set_up = setup_app(*app); !set_up) end_with_start_failure(set_up.error());
  });
  if (!run_ui_loop()) {
    print_line("the app could not be built");
    return kStartFailure;
  }
  return 0;  // not reached: Quit ends the process
}
