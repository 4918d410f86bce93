// Orvanta Agent, the desktop program: finds its folders, makes sure it is the only instance for
// its state folder, sets up logging, builds the Agent, and runs the GTK main loop with the main
// window and the tray until the person chooses Quit.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "agent/agent.hpp"
#include "agent_shutdown.hpp"
#include "agent_startup.hpp"
#include "app.hpp"
#include "app_setup.hpp"
#include "autostart_entry.hpp"
#include "base/async.hpp"
#include "folder_picker.hpp"
#include "main_window_engine.hpp"
#include "platform/host_fs.hpp"
#include "platform/reaper_protocol.hpp"

namespace {

using namespace orvanta;
using namespace orvanta::shell;

void print_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

gboolean run_setup(gpointer data) {
  if (Status<> set_up = setup_app(*static_cast<App*>(data)); !set_up) {
    print_line("Orvanta Agent could not start: " + set_up.error());
    std::fflush(stderr);
    ::_exit(kStartFailure);
  }
  return G_SOURCE_REMOVE;
}

// SIGTERM and SIGINT (Ctrl+C in a terminal) end the program as the tray's Quit does, from the
// main loop, before anything else (such as the X connection) goes away.
gboolean quit_on_signal(gpointer data) { quit_program(*static_cast<agent::Agent*>(data)); }

}  // namespace

int main(int, char** argv) {
  choose_web_engine_allocator(argv);  // before any thread starts
  // Writes to a closed socket or pipe fail with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  const EnvLookup env = process_environment();

  SystemStartup system;
  system.pdf_reader_name = "orvanta-pdf-text";
  system.add_settings = [&env](agent::AgentConfig& config, const std::string& program_folder) {
    config.config_home = env("XDG_CONFIG_HOME");
    config.data_home = env("XDG_DATA_HOME");
    config.autostart_entry = autostart_entry_path(env);
    if (!program_folder.empty()) {
      config.reaper_program = platform::join_path(program_folder, platform::kReaperProgramName);
    }
  };
  std::variant<StartedAgent, StartEnds> started = start_agent(env, system);
  if (const auto* ends = std::get_if<StartEnds>(&started)) {
    if (ends->message) print_line(*ends->message);
    return ends->exit_code;
  }
  StartedAgent& running =
      std::get<StartedAgent>(started);  // the lock and the runtime live until the process ends
  const agent::AgentPtr agent = running.agent;

  g_set_prgname("orvanta-agent");
  g_set_application_name("Orvanta Agent");
  if (!gtk_init_check(nullptr, nullptr)) {
    print_line("the app could not be built");
    return kStartFailure;
  }
  // The window's WM_CLASS is "orvanta-agent" twice over, as the menu entry's StartupWMClass says
  // (the start-up above would make the class "Orvanta-agent"), so the desktop ties the window to
  // the entry; on Wayland the program's name does that.
  gdk_set_program_class("orvanta-agent");

  auto* app = new App;  // lives until the process ends
  app->state_dir = running.state_dir;
  app->agent = agent;
  app->screen = running.screen;
  app->commands = make_window_commands(agent, env, [app] { return choose_folder_with_picker(*app); });

  g_unix_signal_add(SIGTERM, quit_on_signal, agent.get());
  g_unix_signal_add(SIGINT, quit_on_signal, agent.get());
  g_idle_add(run_setup, app);
  gtk_main();
  return 0;  // not reached: Quit ends the process
}
