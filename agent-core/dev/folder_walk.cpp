#include "dev/folder_walk.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/text.hpp"
#include "platform/folder_listing.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::dev {
namespace {

// The most entries of one folder read ahead of the walk; the walk reads the rest itself.
constexpr std::size_t kEntriesReadAhead = 2048;
// How often a walk that waits for a folder being read ahead looks at the stop flag.
constexpr std::chrono::milliseconds kStopCheck{5};

bool is_skipped_folder(std::string_view name) {
  return std::find(kSkippedFolders.begin(), kSkippedFolders.end(), name) != kSkippedFolders.end();
}

// A folder the walk has still to list.
struct Pending {
  std::string path;
  std::string relative_prefix;  // empty, or the relative path of the folder and '/'
};

// What the walk makes of one entry: passed over (a link, a skipped folder), a folder to enter or
// a file.
struct WalkEntry {
  enum class Kind { Passed, Folder, File };
  Kind kind = Kind::Passed;
  std::string relative;  // a folder's ends in '/'
  std::string path;
};

WalkEntry walk_entry(const Pending& folder, const platform::ListedEntry& entry) {
  WalkEntry made;
  if (entry.is_link) return made;
  if (entry.kind == platform::EntryKind::Folder && is_skipped_folder(entry.name)) return made;
  made.relative = folder.relative_prefix + text::decode_utf8_lossy(entry.name);
  made.path = platform::join_path(folder.path, entry.name);
  if (entry.kind == platform::EntryKind::Folder) {
    made.kind = WalkEntry::Kind::Folder;
    made.relative += '/';
  } else {
    made.kind = WalkEntry::Kind::File;
  }
  return made;
}

// A folder's entries read ahead: the first ones, and the open listing when more are left. No
// listing and no entries: the folder could not be opened.
struct FolderRead {
  std::vector<WalkEntry> entries;
  std::optional<platform::FolderListing> rest;
};

// One folder handed to a reader: the reader takes it unless the walk came to it first.
struct AheadSlot {
  enum class State { Waiting, Reading, Read, Taken };
  std::mutex mutex;
  std::condition_variable read_done;
  State state = State::Waiting;
  FolderRead read;
};

// The folders of one walk read ahead, and how many are out (handed to a reader, not yet taken
// by the walk).
struct AheadShared {
  std::atomic<bool> walk_ended{false};
  std::atomic<std::size_t> out{0};
};

void read_ahead(const Pending& folder, AheadSlot& slot, const AheadShared& shared) {
  {
    const std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.state != AheadSlot::State::Waiting) return;
    slot.state = AheadSlot::State::Reading;
  }
  FolderRead read;
  if (!shared.walk_ended.load(std::memory_order_relaxed)) {
    Result<platform::FolderListing> listing = platform::FolderListing::open(folder.path, false);
    if (listing) {
      while (read.entries.size() < kEntriesReadAhead) {
        std::optional<platform::ListedEntry> entry = listing->next();
        if (!entry) break;
        read.entries.push_back(walk_entry(folder, *entry));
      }
      if (read.entries.size() == kEntriesReadAhead) read.rest = std::move(*listing);
    }
  }
  {
    const std::lock_guard<std::mutex> lock(slot.mutex);
    slot.read = std::move(read);
    slot.state = AheadSlot::State::Read;
  }
  slot.read_done.notify_all();
}

// A folder on the walk's stack, with its read-ahead once one was asked for.
struct Stacked {
  Pending folder;
  std::shared_ptr<AheadSlot> slot;
};

}  // namespace

Result<bool> walk_files(std::string_view folder, std::size_t budget, const StopFlag& stop,
                        const std::function<void(WalkedFile&&)>& found, ReadAhead ahead) {
  const auto shared = std::make_shared<AheadShared>();
  struct EndReaders {
    AheadShared& shared;
    ~EndReaders() { shared.walk_ended.store(true); }
  } const end_readers{*shared};

  // Hands the folders next in turn, from the top of the stack down, to readers while few are out.
  std::vector<Stacked> stack;
  const auto ask_ahead = [&] {
    if (ahead.pool == nullptr) return;
    for (auto it = stack.rbegin(); it != stack.rend() && shared->out.load() < ahead.readers; ++it) {
      if (it->slot) continue;
      it->slot = std::make_shared<AheadSlot>();
      shared->out.fetch_add(1);
      ahead.pool->post_first(
          [folder = it->folder, slot = it->slot, shared] { read_ahead(folder, *slot, *shared); });
    }
  };

  stack.push_back({{std::string(folder), std::string()}, nullptr});
  std::size_t read = 0;
  bool walked_folder = true;
  while (!stack.empty()) {
    Stacked current = std::move(stack.back());
    stack.pop_back();

    FolderRead listed;
    bool read_by_walk = true;
    if (current.slot) {
      std::unique_lock<std::mutex> lock(current.slot->mutex);
      if (current.slot->state == AheadSlot::State::Waiting) {
        current.slot->state = AheadSlot::State::Taken;
      } else {
        while (current.slot->state == AheadSlot::State::Reading) {
          if (stop_asked(stop)) return fail(std::string(kStoppedText));
          current.slot->read_done.wait_for(lock, kStopCheck);
        }
        listed = std::move(current.slot->read);
        current.slot->state = AheadSlot::State::Taken;
        read_by_walk = false;
      }
      shared->out.fetch_sub(1);
    }
    if (read_by_walk) {
      // The walked folder was found by following links; below it no link is entered.
      Result<platform::FolderListing> listing =
          platform::FolderListing::open(current.folder.path, walked_folder);
      if (!listing) {
        if (walked_folder) return fail(std::string(folder) + ": " + listing.error());
        continue;
      }
      listed.rest = std::move(*listing);
    }
    walked_folder = false;

    std::size_t next_read = 0;
    for (;;) {
      WalkEntry entry;
      if (next_read < listed.entries.size()) {
        entry = std::move(listed.entries[next_read++]);
      } else {
        if (!listed.rest) break;
        std::optional<platform::ListedEntry> listed_entry = listed.rest->next();
        if (!listed_entry) break;
        entry = walk_entry(current.folder, *listed_entry);
      }
      if (stop_asked(stop)) return fail(std::string(kStoppedText));
      if (++read > budget) return true;
      if (entry.kind == WalkEntry::Kind::Folder) {
        stack.push_back({{std::move(entry.path), std::move(entry.relative)}, nullptr});
      } else if (entry.kind == WalkEntry::Kind::File) {
        found(WalkedFile{std::move(entry.relative), std::move(entry.path)});
      }
    }
    ask_ahead();
  }
  return false;
}

Result<FileWalk> walk_files(std::string_view folder, std::size_t budget, const StopFlag& stop) {
  FileWalk walk;
  ASSIGN_OR_RETURN(walk.limit_reached, walk_files(folder, budget, stop, [&](WalkedFile&& file) {
                     walk.files.push_back(std::move(file));
                   }));
  return walk;
}

}  // namespace orvanta::dev
