// The Agent: the one object of the cloud link that every other part of the program is handed.
// It owns the settings, the State store, the HTTP client, a small in-memory part under its own
// lock, the run loop's wake-up, the pairing and skill locks, the show-window hook and the
// developer jobs.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/async.hpp"
#include "base/http.hpp"
#include "base/locked.hpp"
#include "base/result.hpp"
#include "base/version.hpp"
#include "screen/screen_backend.hpp"
#include "state/state_store.hpp"

namespace orvanta::secrets {
class SecretStore;
}

namespace orvanta::documents {
class PdfReaders;
}

namespace orvanta::agent {

class JobTable;

struct AgentConfig {
  std::string state_dir;
  std::string home_dir;
  // XDG_CONFIG_HOME and XDG_DATA_HOME, when set: with the home folder, they tell where the
  // sign-in start places are, which the folder tools never write.
  std::optional<std::string> config_home;
  std::optional<std::string> data_home;
  std::string device_name = "PC";
  std::string version = std::string(kVersion);
  std::optional<std::string> search_path;
  std::optional<std::string> cloud_url_override;
  std::uint64_t poll_wait_secs = 20;
  std::array<std::chrono::milliseconds, 4> poll_backoff{std::chrono::seconds(2), std::chrono::seconds(5),
                                                        std::chrono::seconds(15), std::chrono::seconds(30)};
  std::chrono::milliseconds program_timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds short_pause{std::chrono::seconds(1)};
  std::chrono::milliseconds request_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds poll_slack{std::chrono::seconds(15)};
  std::chrono::milliseconds skill_file_timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds screen_settle{600};
  // The helper that reads PDF files in processes of its own (orvanta-pdf-text, beside the
  // desktop program), opened at start-up; none: PDF files cannot be read.
  std::shared_ptr<documents::PdfReaders> pdf_readers;
  // Where that helper lies, and the running program's file: both among the agent's own files.
  std::string pdf_text_program;
  std::string program_file;
  // The reaper that holds a developer shell command's whole process tree (orvanta-reaper, beside
  // the desktop program); empty: developer shell commands cannot be started.
  std::string reaper_program;
  // The start-at-sign-in entry: like the state folder, one of the agent's own files that no
  // folder tool may reach.
  std::optional<std::string> autostart_entry;
  std::shared_ptr<secrets::SecretStore> secret_store;
  std::shared_ptr<orvanta::screen::ScreenBackend> screen;  // may be empty
};

// A running call's task in the call table, with the token that tells this task's entry from a
// later one under the same call id.
struct CallEntry {
  async::TaskHandle task;
  std::uint64_t token = 0;
};

// The Agent's in-memory part, reachable only through Agent::shared.lock().
struct AgentShared {
  std::optional<std::string> cached_secret;  // absent: not known, the next need reads the store
  std::optional<std::string> refusal_message;
  std::optional<std::string> note;
  std::map<std::string, CallEntry> calls;  // call id -> its running task
  std::uint64_t last_call_token = 0;
  std::set<std::string> waiting_keys;
  std::map<std::string, std::string> download_errors;  // skill name -> last download failure
  bool connected = false;
  bool skill_sync_running = false;
  bool skill_sync_again = false;
};

class Agent {
 public:
  // Loads the State from config.state_dir; new_agent is the way to build one.
  Agent(AgentConfig config, async::Executor executor, async::Executor blocking);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  const AgentConfig config;
  const async::Executor executor;  // where the Agent's tasks run
  const async::Executor blocking;  // the blocking pool
  state::StateStore store;
  http::Client client;

  // The in-memory part under the Agent's lock: never held across a wait, never with the State lock.
  Locked<AgentShared> shared;

  async::WakeUp wake;  // the run loop's wake-up: fire() after changing the link or the State
  async::AsyncLock pairing_lock;
  async::AsyncLock skill_lock;
  // The screen's turn: held by one screen call's blocking work at a time, in arrival order; shared
  // so that work outliving its call hands the turn on.
  const std::shared_ptr<async::AsyncLock> screen_lock;

  std::mutex hook_mutex;  // guards the slot and is held while the hook runs
  std::function<void()> show_window_hook;

  std::shared_ptr<JobTable> jobs;  // never null
};

using AgentPtr = std::shared_ptr<Agent>;
// What a function that needs the Agent's lock held is handed.
using SharedGuard = Locked<AgentShared>::Guard;

// Loads the State from config.state_dir and builds the Agent: the waiting-tool keys of the loaded
// State become the initial set, so offers that already wait at start do not count as new.
AgentPtr new_agent(AgentConfig config, async::Executor executor, async::Executor blocking);

// Shares the folder at `path` (the window's four texts) and gives the new folder's id, or the
// sentence that refused it ("This PC is not paired." while not confirmed by the cloud).
Result<std::string> add_folder(Agent& agent, std::string_view path, std::string_view name,
                               std::string_view mode, std::string_view description);

// Stops sharing the folder with that id, or "There is no folder '{}' here.".
Status<> remove_folder(Agent& agent, std::string_view id);

// Changes the name, permission and description of the folder with that id; a blank name gives
// the folder its own name. The id and path never change.
Status<> update_folder(Agent& agent, std::string_view id, std::string_view name, std::string_view mode,
                       std::string_view description);

// The power switches. Each logs `<switch>_set` with `on` and fires the wake-up, also when the
// value did not change; turning developer access off stops every background job.
void set_dev_access(Agent& agent, bool on);
void set_android_dev(Agent& agent, bool on);
void set_any_program(Agent& agent, bool on);
void set_screen_control(Agent& agent, bool on);

// The folder of placed skills ("skills") and the download cache ("skill-cache") in the state folder.
std::string skills_dir(const Agent& agent);
std::string skill_cache_dir(const Agent& agent);

// The link secret, from memory when known, else from the secret store (read without any lock
// held); nullopt when the store holds none; or the store's sentence.
Result<std::optional<std::string>> cached_link_secret(Agent& agent);

// The device name as the window shows it and the cloud receives it: trimmed, without trailing
// ".local", at most 32 printable characters, "PC" when nothing is left.
std::string device_display_name(std::string_view device_name);

// The first `n` characters of the text that are not control characters (U+0000 to U+001F,
// U+007F to U+009F); dropped characters do not count towards `n`.
std::string printable_prefix(std::string_view text, std::size_t n);

// Replaces the show-window hook. The hook runs with the slot's lock held: it must return at once
// and must not touch the slot.
void set_show_window_hook(Agent& agent, std::function<void()> hook);

// Calls the show-window hook, if one is set, under the slot's lock. Take no other lock around it.
void fire_show_window_hook(Agent& agent);

}  // namespace orvanta::agent
