// The owner of the agent's one State and of state.json. The State is held as an immutable shared
// value: a reader takes a reference to the current one (share_state) or a copy of it
// (snapshot_state), holding the readers' lock only for a pointer copy. Every change goes through
// update_state, one at a time: it works on a copy, compares, publishes the new State, and writes
// state.json when the change altered it. Saves are serialised with the changes, outside the
// readers' lock, so no reader ever waits for the disk.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/locked.hpp"
#include "base/result.hpp"
#include "platform/atomic_file.hpp"
#include "state/state.hpp"
#include "state/state_json.hpp"

namespace orvanta::state {

class StateStore;

namespace state_store_detail {
// Runs `run(context, state)` on a copy of the current State, one change at a time; publishes the
// copy and saves it when it differs from the current State. When `run` throws, nothing is
// published and the exception goes on to the caller; the locks are released either way.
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
  friend std::shared_ptr<const State> share_state(StateStore& store);
  friend std::optional<std::string> unsaved_changes(StateStore& store);
  friend void state_store_detail::run_change(StateStore& store, void* context,
                                             void (*run)(void* context, State& state));

  const std::string path_;
  // The current State: the readers' lock, held only to copy or swap the pointer.
  Locked<std::shared_ptr<const State>> current_;
  // Why the last save failed, until a later save succeeds: the State in memory then holds
  // changes that state.json does not. Its own lock, held only to copy or set the text.
  Locked<std::optional<std::string>> save_failure_;
  std::mutex changes_;  // one change (and its save) at a time; guards the members below
  bool keep_aside_pending_;
  StateTextMemo text_memo_;  // the lists' texts of the last save, for the next
  std::string save_text_;    // the room the last save's text took, reused by the next
};

// Reads state.json from `state_dir`. Never fails and never writes: a missing file gives the
// empty State silently; a file that cannot be read or is not a valid State gives the empty State
// with the warning `state_unreadable`.
StateStore load_state(std::string_view state_dir);

// The current State, shared: it never changes, however the store changes after. Costs a pointer
// copy under the readers' lock.
std::shared_ptr<const State> share_state(StateStore& store);

// While the State holds changes that could not be saved: the description of the last failed
// save (the system's error text). None once a later save succeeded, and before any failed.
std::optional<std::string> unsaved_changes(StateStore& store);

// A copy of the current State (its offers shared with it until the copy changes them), made
// outside the readers' lock.
State snapshot_state(StateStore& store);

// Runs `change` on the State, one change at a time, and returns its value unchanged. When the
// State then differs from what it was, the new State is published and state.json is written; a
// failed save is logged (`state_not_saved`), the State keeps the change and unsaved_changes
// tells why until a later save succeeds. A change never calls
// back into the store (it would wait for itself).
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

// The same, taking the text of each list identical to the memo's from it and leaving the memo
// with what this save wrote.
Result<platform::AtomicWriteDone> save_state(const std::string& path,
                                             const std::shared_ptr<const State>& state, StateTextMemo& memo);

}  // namespace orvanta::state
