// The owner of the agent's one State and of state.json. Readers take a whole copy under the
// store's lock (snapshot_state); every change runs under the lock through update_state, which
// writes state.json only when the change altered the State.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "platform/atomic_file.hpp"
#include "state/state.hpp"

namespace orvanta::state {

class StateStore;

namespace state_store_detail {
// Runs `run(context, state)` on the live State under the store's lock, then saves the State when
// it differs from what it was. When `run` throws, the State is put back as it was and the
// exception goes on to the caller; the lock is released either way.
void run_change(StateStore& store, void* context, void (*run)(void* context, State& state));
}  // namespace state_store_detail

class StateStore {
 public:
  // `unreadable`: state.json exists but could not be read as a State; it is moved aside
  // before the first save would replace it.
  StateStore(std::string path, State state, bool unreadable);
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  // The state folder joined with "state.json"; fixed at load.
  const std::string& path() const { return path_; }

 private:
  friend State snapshot_state(StateStore& store);
  friend void state_store_detail::run_change(StateStore& store, void* context,
                                             void (*run)(void* context, State& state));

  const std::string path_;
  std::mutex mutex_;  // guards everything below
  State state_;
  // The State as every change so far left it, up to changes that altered nothing (equal by
  // same_state): what the next change is compared with, and what a failed change goes back to.
  // Kept beside the State so that a change needs no fresh copy of it.
  State before_;
  bool keep_aside_pending_;
};

// Reads state.json from `state_dir`. Never fails and never writes: a missing file gives the
// empty State silently; a file that cannot be read or is not a valid State gives the empty State
// with the warning `state_unreadable`.
StateStore load_state(std::string_view state_dir);

// A deep copy of the whole State, taken under the lock.
State snapshot_state(StateStore& store);

// Runs `change` on the live State under the lock and returns its value unchanged. When the
// State then differs from what it was, state.json is written; a failed save is logged
// (`state_not_saved`) and the State keeps the change. A change never calls back into the store.
template <typename Change>
std::invoke_result_t<Change&, State&> update_state(StateStore& store, Change&& change) {
  using Value = std::invoke_result_t<Change&, State&>;
  static_assert(!std::is_reference_v<Value>, "a change returns a value, never a reference into the State");
  using Target = std::remove_reference_t<Change>;
  if constexpr (std::is_void_v<Value>) {
    struct Run {
      Target* change;
    } run{&change};
    state_store_detail::run_change(
        store, &run, [](void* context, State& state) { (*static_cast<Run*>(context)->change)(state); });
  } else {
    struct Run {
      Target* change;
      std::optional<Value> value;
    } run{&change, std::nullopt};
    state_store_detail::run_change(store, &run, [](void* context, State& state) {
      auto& self = *static_cast<Run*>(context);
      self.value.emplace((*self.change)(state));
    });
    return std::move(*run.value);
  }
}

// Writes `state` to `path` through "state.json.part" beside it (written, flushed to disk, renamed
// over `path`, the folder flushed), so that a crash leaves the old file or the new one; a failed
// save leaves no "state.json.part" behind. Creates the folder when missing. Gives the system's
// description of the first step that failed; a folder that could not be flushed after the rename
// is a success that says so.
Result<platform::AtomicWriteDone> save_state(const std::string& path, const State& state);

}  // namespace orvanta::state
