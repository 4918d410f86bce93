// Orvanta Agent, the desktop program: finds its folders, makes sure it is the only instance for
// its state folder, sets up logging, builds the Agent, and runs the GTK main loop with the main
// window and the tray until the person chooses Quit.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "agent/agent.hpp"
#include "agent/cloud_address.hpp"
#include "agent_shutdown.hpp"
#include "app.hpp"
#include "app_setup.hpp"
#include "autostart.hpp"
#include "autostart_entry.hpp"
#include "base/async.hpp"
#include "base/log.hpp"
#include "desktop_screen.hpp"
#include "device_name.hpp"
#include "documents/document_text.hpp"
#include "file_manager.hpp"
#include "folder_picker.hpp"
#include "log_setup.hpp"
#include "main_window_engine.hpp"
#include "platform/host_fs.hpp"
#include "platform/reaper_protocol.hpp"
#include "programs/program_resolution.hpp"
#include "secrets/credential_secret_store.hpp"
#include "secrets/secret_entry_name.hpp"
#include "single_start.hpp"
#include "startup_paths.hpp"
#include "window_commands.hpp"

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

  const std::optional<AccountFolders> folders = account_folders(env);
  if (!folders) {
    print_line("this account has no home folder");
    return kStartFailure;
  }
  const std::string default_dir = default_state_dir(folders->local_data);
  const std::string state_dir = state_folder(env, default_dir);

  // The lock is held until the process ends.
  std::variant<InstanceLock, StartEnds> lock = start_single_instance(state_dir);
  if (const auto* ends = std::get_if<StartEnds>(&lock)) {
    if (ends->message) print_line(*ends->message);
    return ends->exit_code;
  }

  setup_logging(state_dir);

  agent::AgentConfig config;
  config.state_dir = state_dir;
  config.home_dir = folders->home;
  config.config_home = env("XDG_CONFIG_HOME");
  config.data_home = env("XDG_DATA_HOME");
  config.version = std::string(orvanta::kVersion);
  config.search_path = programs::program_search_path(env("PATH"), folders->extra_search_folders);
  config.cloud_url_override = cloud_url_override(env);
  config.secret_store =
      std::make_shared<secrets::CredentialSecretStore>(secrets::secret_entry_name(state_dir, default_dir));
  config.device_name = decide_device_name(env("COMPUTERNAME"), host_name());
  config.autostart_entry = autostart_entry_path(env);
  // The PDF reader's and the reaper's programs are installed beside this one. The PDF reader is
  // opened now, and every PDF is read by the file opened here.
  if (Result<std::string> program = running_program_path()) {
    config.program_file = *program;
    const std::string folder = program->substr(0, program->rfind('/'));
    config.reaper_program = platform::join_path(folder, platform::kReaperProgramName);
    const std::string reader = platform::join_path(folder, "orvanta-pdf-text");
    Result<std::shared_ptr<documents::PdfReaders>> readers = documents::PdfReaders::open(reader);
    if (readers) {
      config.pdf_readers = std::move(*readers);
      config.pdf_text_program = reader;
    } else {
      log::warn(log::kShell, "pdf_reader_missing",
                {log::shown("path", reader), log::text("error", readers.error())});
    }
  }
  // The desktop's screen for the screen tools; its pointer ring comes with set-up.
  auto screen = std::make_shared<DesktopScreen>();
  config.screen = screen;

  async::Runtime runtime;  // one worker per processor; lives until the process ends
  agent::AgentPtr agent = new_agent(std::move(config), runtime.executor(), runtime.blocking_executor());
  log::info(log::kShell, "agent_starting",
            {log::text("version", orvanta::kVersion), log::shown("state_dir", state_dir),
             log::shown("cloud", current_cloud_url(*agent).url)});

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
  app->state_dir = state_dir;
  app->agent = agent;
  app->screen = screen;
  ShellActions actions;
  actions.choose_folder = [app] { return choose_folder_with_picker(*app); };
  actions.open_folder = [](const std::string& folder) { return open_in_file_manager(folder); };
  actions.autostart_enabled = [env] { return autostart_enabled(env); };
  actions.apply_autostart = [env](bool on) { return apply_autostart(env, on); };
  app->commands = std::make_unique<WindowCommands>(agent, std::move(actions));

  g_unix_signal_add(SIGTERM, quit_on_signal, agent.get());
  g_unix_signal_add(SIGINT, quit_on_signal, agent.get());
  g_idle_add(run_setup, app);
  gtk_main();
  return 0;  // not reached: Quit ends the process
}
