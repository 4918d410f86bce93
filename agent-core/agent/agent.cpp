#include "agent/agent.hpp"

#include <algorithm>
#include <utility>

#include "agent/jobs.hpp"
#include "agent/waiting_tools.hpp"
#include "approvals/state_changes.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "folders/folder_access.hpp"
#include "folders/folder_records.hpp"
#include "platform/host_fs.hpp"
#include "platform/memory.hpp"
#include "secrets/secret_store.hpp"

namespace orvanta::agent {

using approvals::remove_folder_entry;
using folders::check_folder_description;
using folders::check_folder_name;
using folders::folder_own_name;
using folders::new_folder;
using folders::parse_folder_mode;
using state::Folder;
using state::load_state;
using state::Mode;
using state::snapshot_state;
using state::State;
using state::update_state;

namespace {

constexpr std::string_view kNotPaired = "This PC is not paired.";
constexpr std::size_t kDeviceNameChars = 32;

std::string no_such_folder(std::string_view id) {
  return "There is no folder '" + std::string(id) + "' here.";
}

// Sets one power switch, logs it and wakes the run loop.
void set_switch(Agent& agent, bool State::*field, std::string_view event, bool on) {
  update_state(agent.store, [&](State& state) { state.*field = on; });
  log::info(log::kAgent, event, {log::flag("on", on)});
  agent.wake.fire();
}

}  // namespace

Agent::Agent(AgentConfig config_in, async::Executor executor_in, async::Executor blocking_in)
    : config(std::move(config_in)),
      executor(std::move(executor_in)),
      blocking(std::move(blocking_in)),
      store(load_state(config.state_dir)),
      wake(executor),
      pairing_lock(executor),
      skill_lock(executor),
      screen_lock(std::make_shared<async::AsyncLock>(executor)),
      jobs(std::make_shared<JobTable>()) {
  shared.lock()->waiting_keys = waiting_tool_keys(snapshot_state(store));
}

Agent::~Agent() = default;

AgentPtr new_agent(AgentConfig config, async::Executor executor, async::Executor blocking) {
  // Answer bodies of many megabytes come and go: each gets a mapping of its own, handed back
  // when it is freed.
  platform::give_large_blocks_their_own_mappings();
  return std::make_shared<Agent>(std::move(config), std::move(executor), std::move(blocking));
}

Result<std::string> add_folder(Agent& agent, std::string_view path, std::string_view name,
                               std::string_view mode, std::string_view description) {
  // The pairing is checked inside the change, so a pairing forgotten meanwhile cannot get a folder.
  Result<std::string> added = update_state(agent.store, [&](State& state) -> Result<std::string> {
    if (!state.link || !state.link->agent) return fail(std::string(kNotPaired));
    ASSIGN_OR_RETURN(Folder folder, new_folder(state.folders, path, name, mode, description));
    TRY(folders::check_shareable_folder(folder.path, agent.config.state_dir));
    std::string id = folder.id;
    state.folders.push_back(std::move(folder));
    return id;
  });
  if (!added) return added;
  log::info(log::kAgent, "folder_added", {log::text("folder", *added)});
  agent.wake.fire();
  return added;
}

Status<> remove_folder(Agent& agent, std::string_view id) {
  const bool removed = update_state(agent.store, [&](State& state) {
    const std::size_t before = state.folders.size();
    remove_folder_entry(state, id);
    return state.folders.size() != before;
  });
  if (!removed) return fail(no_such_folder(id));
  log::info(log::kAgent, "folder_removed", {log::text("folder", id)});
  agent.wake.fire();
  return done;
}

Status<> update_folder(Agent& agent, std::string_view id, std::string_view name, std::string_view mode,
                       std::string_view description) {
  Status<> updated = update_state(agent.store, [&](State& state) -> Status<> {
    const auto folder = std::find_if(state.folders.begin(), state.folders.end(),
                                     [&](const Folder& entry) { return entry.id == id; });
    if (folder == state.folders.end()) return fail(no_such_folder(id));
    ASSIGN_OR_RETURN(std::string checked_name, check_folder_name(name, folder_own_name(folder->path)));
    ASSIGN_OR_RETURN(const Mode checked_mode, parse_folder_mode(mode));
    ASSIGN_OR_RETURN(std::string checked_description, check_folder_description(description));
    folder->name = std::move(checked_name);
    folder->mode = checked_mode;
    folder->description = std::move(checked_description);
    return done;
  });
  if (updated) agent.wake.fire();
  return updated;
}

void set_dev_access(Agent& agent, bool on) {
  update_state(agent.store, [&](State& state) { state.dev_access = on; });
  if (!on) stop_all_jobs(*agent.jobs);
  log::info(log::kAgent, "dev_access_set", {log::flag("on", on)});
  agent.wake.fire();
}

void set_android_dev(Agent& agent, bool on) { set_switch(agent, &State::android_dev, "android_dev_set", on); }

void set_any_program(Agent& agent, bool on) { set_switch(agent, &State::any_program, "any_program_set", on); }

void set_screen_control(Agent& agent, bool on) {
  set_switch(agent, &State::screen_control, "screen_control_set", on);
}

std::string skills_dir(const Agent& agent) { return platform::join_path(agent.config.state_dir, "skills"); }

std::string skill_cache_dir(const Agent& agent) {
  return platform::join_path(agent.config.state_dir, "skill-cache");
}

Result<std::optional<std::string>> cached_link_secret(Agent& agent) {
  if (auto cached = agent.shared.lock()->cached_secret) return cached;
  Result<std::optional<std::string>> stored = agent.config.secret_store->get_secret();
  if (!stored || !*stored) return stored;
  const SharedGuard shared = agent.shared.lock();
  // A secret stored meanwhile (by a new pairing) is newer than what this read found: it wins.
  if (shared->cached_secret) return shared->cached_secret;
  shared->cached_secret = **stored;
  return stored;
}

std::string device_display_name(std::string_view device_name) {
  std::string_view name = text::trim(device_name);
  constexpr std::string_view kLocal = ".local";
  while (name.ends_with(kLocal)) name.remove_suffix(kLocal.size());
  const std::string printable = printable_prefix(name, kDeviceNameChars);
  const std::string_view trimmed = text::trim(printable);
  return trimmed.empty() ? std::string("PC") : std::string(trimmed);
}

std::string printable_prefix(std::string_view text, std::size_t n) { return text::printable_prefix(text, n); }

void set_show_window_hook(Agent& agent, std::function<void()> hook) {
  std::function<void()> old;  // released after the lock, so its destructor runs without it
  std::lock_guard lock(agent.hook_mutex);
  old = std::exchange(agent.show_window_hook, std::move(hook));
}

void fire_show_window_hook(Agent& agent) {
  std::lock_guard lock(agent.hook_mutex);
  if (agent.show_window_hook) agent.show_window_hook();
}

}  // namespace orvanta::agent
