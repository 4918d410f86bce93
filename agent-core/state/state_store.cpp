#include "state/state_store.hpp"

#include <bit>
#include <cstdint>

#include "base/log.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file.hpp"
#include "platform/folder_listing.hpp"
#include "platform/host_fs.hpp"
#include "state/state_json.hpp"

namespace orvanta::state {
namespace {

constexpr std::string_view kFileName = "state.json";
constexpr std::string_view kKeptAsideSuffix = ".unreadable";

namespace file_error = platform::file_error;

// What reading state.json found.
struct FileRead {
  enum class Outcome { Missing, Failed, Read };
  Outcome outcome = Outcome::Missing;
  std::string content;  // the bytes, when read
  std::string error;    // the system's description, when the read failed
};

FileRead read_state_file(const std::string& path) {
  FileRead result;
  // Never waits at open, so that a named pipe put in the file's place cannot hold up the start.
  Result<std::string, int> content = platform::read_whole_file(path);
  if (!content) {
    if (file_error::is_not_found(content.error()) || content.error() == file_error::not_a_folder())
      return result;
    result.outcome = FileRead::Outcome::Failed;
    result.error = platform::os_error_text(content.error());
    return result;
  }
  result.content = std::move(*content);
  result.outcome = FileRead::Outcome::Read;
  return result;
}

// Moves an unreadable state.json to the first free name beside it ("state.json.unreadable",
// then "state.json.unreadable-2", ...) so that the save after it destroys nothing. Gives the new
// path, or nullopt when the file is no longer there.
Result<std::optional<std::string>> keep_aside(const std::string& path) {
  for (int number = 1;; ++number) {
    std::string target = path;
    target += kKeptAsideSuffix;
    if (number > 1) {
      target += '-';
      target += std::to_string(number);
    }
    const auto taken = platform::link_info(target);
    if (taken) continue;
    if (!file_error::is_not_found(taken.error())) return fail(platform::os_error_text(taken.error()));
    if (Status<int> renamed = platform::rename_entry(path, target); !renamed) {
      if (file_error::is_not_found(renamed.error())) return std::optional<std::string>();
      return fail(platform::os_error_text(renamed.error()));
    }
    return std::optional<std::string>(std::move(target));
  }
}

}  // namespace

StateStore::StateStore(std::string path, State state, bool unreadable)
    : path_(std::move(path)),
      current_(std::make_shared<const State>(std::move(state))),
      keep_aside_pending_(unreadable) {}

StateStore load_state(std::string_view state_dir) {
  std::string path = platform::join_path(state_dir, kFileName);
  FileRead file = read_state_file(path);
  switch (file.outcome) {
    case FileRead::Outcome::Missing: return StateStore(std::move(path), State{}, false);
    case FileRead::Outcome::Failed:
      log::warn(log::kApprovals, "state_unreadable", {log::shown("error", file.error)});
      return StateStore(std::move(path), State{}, true);
    case FileRead::Outcome::Read: break;
  }
  auto state = state_from_json(file.content);
  if (!state) {
    log::warn(log::kApprovals, "state_unreadable", {log::shown("error", state.error())});
    return StateStore(std::move(path), State{}, true);
  }
  return StateStore(std::move(path), std::move(*state), false);
}

std::shared_ptr<const State> share_state(StateStore& store) { return *store.current_.lock(); }

std::optional<std::string> unsaved_changes(StateStore& store) { return *store.save_failure_.lock(); }

State snapshot_state(StateStore& store) { return *share_state(store); }

namespace {

// Writes the text that `make` puts in `text` (which it finds empty) as the new state.json at
// `path`. The text is made whole, then written at once: a file written in one piece costs the file
// system less than one that grows piece by piece. A State that cannot be written stops the save
// before anything is renamed, so state.json stays as it was.
// The temporary file of a save: the file's name with its extension replaced ("state.json" gives
// "state.json.part").
std::string temporary_name_of(const std::string& name) {
  const std::size_t point = name.rfind('.');
  const std::string stem = point == std::string::npos || point == 0 ? name : name.substr(0, point);
  return stem + ".json.part";
}

template <typename Make>
Result<platform::AtomicWriteDone> save_text(const std::string& path, std::string& text, const Make& make) {
  const std::string name = platform::file_name(path);
  std::string folder = path.substr(0, path.size() - name.size());
  if (folder.empty()) folder = ".";
  if (Status<> made = platform::create_folders(folder); !made) return fail(std::move(made).error());

  platform::AtomicWriteOptions options;
  options.temporary_name = temporary_name_of(name);
  const auto write = [&](const platform::ContentSink& put) -> Status<platform::FileWriteError> {
    text.clear();
    Status<> made = make([&text](std::string_view piece) -> Status<> {
      text.append(piece);
      return done;
    });
    if (!made) return fail(platform::FileWriteError{0, std::move(made).error()});
    return put(text);
  };
  auto saved = platform::write_file_atomically(path, write, options);
  if (!saved) return fail(std::move(saved).error().text);
  return std::move(*saved);
}

}  // namespace

namespace state_store_detail {

void run_change(StateStore& store, void* context, void (*run)(void* context, State& state)) {
  // A save that failed is logged, and kept for unsaved_changes until a save succeeds.
  const auto not_saved = [&store](std::string error) {
    log::warn(log::kApprovals, "state_not_saved", {log::shown("error", error)});
    *store.save_failure_.lock() = std::move(error);
  };
  std::lock_guard change(store.changes_);
  const std::shared_ptr<const State> before = share_state(store);
  // The change works on a copy: a change that fails part-way leaves nothing behind.
  auto after = std::make_shared<State>(*before);
  run(context, *after);
  if (same_state(*before, *after)) return;
  // From here on the change counts, saved or not.
  *store.current_.lock() = after;

  if (store.keep_aside_pending_) {
    auto kept = keep_aside(store.path_);
    if (!kept) {
      // Saving now would replace the unreadable file; it stays, and the next change tries again.
      not_saved(std::move(kept).error());
      return;
    }
    store.keep_aside_pending_ = false;
    if (kept->has_value()) {
      log::warn(log::kApprovals, "state_kept_aside", {log::shown("path", **kept)});
    }
  }
  // The lists that did not change are written from the last save's memo, into the last save's room.
  auto saved = save_text(store.path_, store.save_text_, [&](const PieceSink& sink) {
    return write_state_json(after, sink, store.text_memo_);
  });
  if (!saved) {
    not_saved(std::move(saved).error());
    return;
  }
  store.save_failure_.lock()->reset();
  if (saved->folder_not_flushed) {
    // state.json holds the new State; only the rename may not yet be on the disk.
    log::warn(log::kApprovals, "state_folder_not_flushed", {log::shown("error", *saved->folder_not_flushed)});
  }
}

}  // namespace state_store_detail

Result<platform::AtomicWriteDone> save_state(const std::string& path, const State& state) {
  std::string text;
  return save_text(path, text, [&state](const PieceSink& sink) { return write_state_json(state, sink); });
}

}  // namespace orvanta::state
