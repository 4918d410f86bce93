#include "agent_startup.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "agent/cloud_address.hpp"
#include "autostart.hpp"
#include "base/log.hpp"
#include "device_name.hpp"
#include "documents/document_text.hpp"
#include "file_manager.hpp"
#include "log_setup.hpp"
#include "platform/host_fs.hpp"
#include "programs/program_resolution.hpp"
#include "secrets/credential_secret_store.hpp"
#include "secrets/secret_entry_name.hpp"

namespace orvanta::shell {

std::variant<StartedAgent, StartEnds> start_agent(const EnvLookup& env, const SystemStartup& system) {
  const std::optional<AccountFolders> folders = account_folders(env);
  if (!folders) return StartEnds{kStartFailure, "this account has no home folder"};
  const std::string default_dir = default_state_dir(folders->local_data);
  std::string state_dir = state_folder(env, default_dir);

  std::variant<InstanceLock, StartEnds> lock = start_single_instance(state_dir);
  if (auto* ends = std::get_if<StartEnds>(&lock)) return std::move(*ends);

  setup_logging(state_dir);

  agent::AgentConfig config;
  config.state_dir = state_dir;
  config.home_dir = folders->home;
  config.version = std::string(orvanta::kVersion);
  config.search_path = programs::program_search_path(env("PATH"), folders->extra_search_folders);
  config.cloud_url_override = cloud_url_override(env);
  config.secret_store =
      std::make_shared<secrets::CredentialSecretStore>(secrets::secret_entry_name(state_dir, default_dir));
  config.device_name = decide_device_name(env("COMPUTERNAME"), host_name());
  // The PDF reader's program is installed beside this one. It is opened now, and every PDF is
  // read by the file opened here.
  std::string program_folder;
  if (Result<std::string> program = running_program_path()) {
    config.program_file = *program;
    program_folder = program->substr(0, program->size() - platform::file_name(*program).size());
    const std::string reader = platform::join_path(program_folder, system.pdf_reader_name);
    Result<std::shared_ptr<documents::PdfReaders>> readers = documents::PdfReaders::open(reader);
    if (readers) {
      config.pdf_readers = std::move(*readers);
      config.pdf_text_program = reader;
    } else {
      log::warn(log::kShell, "pdf_reader_missing",
                {log::shown("path", reader), log::text("error", readers.error())});
    }
  }
  if (system.add_settings) system.add_settings(config, program_folder);
  // The desktop's screen for the screen tools; its pointer ring comes with set-up.
  auto screen = std::make_shared<DesktopScreen>();
  config.screen = screen;

  auto runtime = std::make_unique<async::Runtime>();
  agent::AgentPtr agent = new_agent(std::move(config), runtime->executor(), runtime->blocking_executor());
  log::info(log::kShell, "agent_starting",
            {log::text("version", orvanta::kVersion), log::shown("state_dir", state_dir),
             log::shown("cloud", current_cloud_url(*agent).url)});
  return StartedAgent{std::move(std::get<InstanceLock>(lock)), std::move(runtime), std::move(state_dir),
                      std::move(screen), std::move(agent)};
}

std::unique_ptr<WindowCommands> make_window_commands(
    agent::AgentPtr agent, const EnvLookup& env, std::function<async::Task<FolderChoice>()> choose_folder) {
  ShellActions actions;
  actions.choose_folder = std::move(choose_folder);
  actions.open_folder = [](const std::string& folder) { return open_in_file_manager(folder); };
  actions.autostart_enabled = [env] { return autostart_enabled(env); };
  actions.apply_autostart = [env](bool on) { return apply_autostart(env, on); };
  return std::make_unique<WindowCommands>(std::move(agent), std::move(actions));
}

}  // namespace orvanta::shell
