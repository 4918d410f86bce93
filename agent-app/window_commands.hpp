// The twenty commands of the main window's page, as plain calls over the Agent. Each reads its
// arguments, runs one operation of the Agent or of the shell, and gives one answer: a JSON value
// (null when there is nothing to return) or the refusal text that the page shows unchanged.
// The shell's own services (the folder picker, the file manager, start at sign-in) are handed
// in, so the commands run the same with or without a window.
#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "base/host_texts.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::shell {

// A command's answer: the value, or the refusal text.
using CommandAnswer = Result<json::Json>;

class WindowCommands;

// One command of the page: its name and how it runs. Most run as a task of the runtime; the
// appearance runs at once on the UI thread, in the window, and has no task.
struct WindowCommand {
  std::string_view name;
  async::Task<CommandAnswer> (*run)(WindowCommands& commands, json::Json args);  // null: on the UI thread
};

// The twenty commands, in one table: the names the bridge accepts.
std::span<const WindowCommand> window_commands();

// The command of exactly that name (compared byte for byte), or null.
const WindowCommand* find_window_command(std::string_view name);

// True for exactly the twenty names.
bool is_window_command(std::string_view name);

inline constexpr std::string_view kFilesWindowFailure = kHostTexts.file_manager_failure;
inline constexpr std::string_view kPickerClosed = "The folder picker closed.";
inline constexpr std::string_view kFolderNotUsable = "That folder could not be used: ";

// What the folder picker ended with.
struct FolderChosen {
  std::string path;  // UTF-8, invalid parts replaced by U+FFFD
};
struct FolderCancelled {};
struct PickerClosed {};  // the picker ended without an answer, or was never shown
struct FolderUnusable {
  std::string reason;  // the chosen item is not a path of this file system
};
using FolderChoice = std::variant<FolderChosen, FolderCancelled, PickerClosed, FolderUnusable>;

// The shell's services that some commands use.
struct ShellActions {
  // Shows the folder picker, modal to the main window, and waits for its one answer.
  std::function<async::Task<FolderChoice>()> choose_folder;
  // Opens the file manager on a folder; the system's error text when it cannot be started.
  std::function<Status<>(const std::string& folder)> open_folder;
  std::function<bool()> autostart_enabled;
  std::function<Status<>(bool on)> apply_autostart;
};

// The window's own colours for what the page does not draw itself.
enum class Theme { System, Light, Dark };

// `theme` exactly "dark" or "light" chooses that theme; null, a missing key and every other
// text follow the system. Any other JSON type is refused with the bridge's text.
Result<Theme> theme_argument(const json::Json& args);

class WindowCommands {
 public:
  WindowCommands(agent::AgentPtr agent, ShellActions actions);

  // Runs one of the commands that run as tasks and gives its answer. A name that is not such a
  // command is refused with the bridge's text.
  async::Task<CommandAnswer> run(std::string name, json::Json args);

  const agent::AgentPtr& agent() const { return agent_; }
  const ShellActions& actions() const { return actions_; }

  // The status command's answer; the first one logs `window_ready`. It never waits: the page's
  // read of each second runs it as one plain job on a worker, without a task of its own.
  CommandAnswer status();

 private:
  agent::AgentPtr agent_;
  ShellActions actions_;
  std::atomic<bool> window_ready_written_{false};  // the process's one window_ready event
};

}  // namespace orvanta::shell
