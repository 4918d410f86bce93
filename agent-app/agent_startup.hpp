// The desktop program's start-up up to the Agent, the same on every system: the account's
// folders, the state folder, the single-instance step, logging, the Agent's configuration (the
// program search path, the cloud address override, the link-secret store, the device name, the
// PDF reader beside the program, the desktop's screen), the Agent itself and its agent_starting
// event. What only one system has comes from its own entry through SystemStartup.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "desktop_screen.hpp"
#include "instance_lock.hpp"
#include "single_start.hpp"
#include "startup_paths.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

struct SystemStartup {
  // The PDF reader's program file, in the running program's folder.
  std::string_view pdf_reader_name;
  // The settings only this system has, given the running program's folder (with its trailing
  // separator); called once the common settings are in place.
  std::function<void(agent::AgentConfig& config, const std::string& program_folder)> add_settings;
};

// A first instance, running: the lock is held while this lives (the program keeps it until the
// process ends).
struct StartedAgent {
  InstanceLock lock;
  std::unique_ptr<async::Runtime> runtime;  // one worker per processor
  std::string state_dir;
  DesktopScreenPtr screen;
  agent::AgentPtr agent;
};

// Runs start-up and makes the Agent's runtime. A start that ends here gives its exit code and the line
// for the standard error stream: no home folder (101, "this account has no home folder"), or a
// start that is not the first (start_single_instance).
std::variant<StartedAgent, StartEnds> start_agent(const EnvLookup& env, const SystemStartup& system);

// The window's commands for the Agent: the folder picker as given, File Explorer or the
// desktop's file manager for a folder, and start at sign-in as `env` finds it.
std::unique_ptr<WindowCommands> make_window_commands(
    agent::AgentPtr agent, const EnvLookup& env, std::function<async::Task<FolderChoice>()> choose_folder);

}  // namespace orvanta::shell
