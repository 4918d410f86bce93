// The skill cache's file operations: every entry is reached relative to one opened cache folder,
// and nothing is opened, renamed or removed through a link.
#include "skills/skill_cache.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/digest.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file.hpp"
#include "platform/folder_listing.hpp"
#include "platform/host_fs.hpp"
#include "skills/skill_listing.hpp"

namespace orvanta::skills {

using state::SyncedFile;

namespace {

using platform::EntryKind;
using platform::File;
using platform::FileInfo;
using platform::Folder;
namespace file_error = platform::file_error;

// File times come from a coarse clock that may lag the wall clock a little.
constexpr auto kFileTimeMargin = std::chrono::seconds(5);

// Opens the cache folder itself without following a link in its place.
Result<Folder, int> open_cache_folder(std::string_view path) { return Folder::open(path); }

// Empties an opened folder, removing links as entries and never entering them.
int remove_contents(const Folder& folder) {
  auto entries = folder.entries();
  if (!entries) return entries.error();
  int first_error = 0;
  const auto note = [&first_error](int error) {
    if (first_error == 0 && !file_error::is_not_found(error)) first_error = error;
  };
  for (const platform::ListedEntry& listed : *entries) {
    const std::string& name = listed.name;
    const Result<FileInfo, int> info = folder.entry_info(name);
    if (!info) {
      note(info.error());
      continue;
    }
    if (info->kind == EntryKind::Folder) {
      Result<Folder, int> inner = folder.open_folder(name);
      if (!inner) {
        note(inner.error());
        continue;
      }
      note(remove_contents(*inner));
      if (Status<int> removed = folder.remove_folder(name); !removed) note(removed.error());
    } else if (Status<int> removed = folder.remove_file(name); !removed) {
      note(removed.error());
    }
  }
  return first_error;
}

}  // namespace

Result<std::string> read_cache_entry(std::string_view cache_dir, std::string_view id) {
  if (!is_file_id(id)) return fail(platform::os_error_text(file_error::invalid_argument()));
  auto folder = open_cache_folder(cache_dir);
  if (!folder) return fail(platform::os_error_text(folder.error()));
  // Never waits at open: a planted pipe must not hang the reader.
  Result<File, int> entry = folder->open_file(id);
  if (!entry) return fail(platform::os_error_text(entry.error()));
  const Result<FileInfo, int> info = entry->info();
  if (!info) return fail(platform::os_error_text(info.error()));
  if (info->kind != EntryKind::File) {
    return fail(platform::os_error_text(info->kind == EntryKind::Folder ? file_error::is_a_folder()
                                                                        : file_error::invalid_argument()));
  }
  auto bytes = entry->read_up_to(kSkillFileMaxBytes);
  if (!bytes) return fail(platform::os_error_text(bytes.error()));
  if (bytes->size() > kSkillFileMaxBytes) return fail(platform::os_error_text(file_error::too_big()));
  return std::move(*bytes);
}

bool cache_entry_matches(std::string_view cache_dir, std::string_view id) {
  const Result<std::string> bytes = read_cache_entry(cache_dir, id);
  return bytes.ok() && content_matches_id(*bytes, id);
}

bool cache_entry_present(std::string_view cache_dir, std::string_view id) {
  if (!is_file_id(id)) return false;
  auto folder = open_cache_folder(cache_dir);
  if (!folder) return false;
  const Result<FileInfo, int> info = folder->entry_info(id);
  return info && info->kind == EntryKind::File;
}

namespace {

// Counts the changes this program makes to any skill cache, so a kept listing is never reused
// across one of them.
std::atomic<std::uint64_t> cache_changes{0};

// Counts one change, once the function that changes the cache returns (whatever it did).
struct CountsAsChange {
  CountsAsChange() = default;
  CountsAsChange(const CountsAsChange&) = delete;
  CountsAsChange& operator=(const CountsAsChange&) = delete;
  ~CountsAsChange() { ++cache_changes; }
};

// The ids of the regular files of an opened cache folder, in one listing.
CacheContents::Ids list_entry_ids(const Folder& folder) {
  CacheContents::Ids ids;
  auto entries = folder.entries();
  if (!entries) return ids;
  for (platform::ListedEntry& entry : *entries) {
    if (is_file_id(entry.name) && entry.kind == EntryKind::File) ids.emplace(std::move(entry.name));
  }
  return ids;
}

struct KeptListing {
  std::string cache_dir;
  platform::FileIdentity identity;
  std::chrono::system_clock::time_point modified;
  std::chrono::system_clock::time_point listed_at;
  std::uint64_t changes = 0;
  std::shared_ptr<const CacheContents::Ids> ids;
};

std::mutex kept_mutex;
KeptListing kept;  // guarded by kept_mutex

}  // namespace

CacheContents CacheContents::read(std::string_view cache_dir) {
  CacheContents contents;
  auto folder = open_cache_folder(cache_dir);
  if (!folder) return contents;
  const Result<FileInfo, int> info = folder->info();
  if (!info) return contents;
  const std::uint64_t changes = cache_changes.load();
  {
    std::lock_guard lock(kept_mutex);
    // A folder changed within this margin of its listing may have changed again unseen: file
    // times are only as fine as the kernel's clock tick, or whole seconds on file systems that
    // keep no finer times (their fractions of a second are 0).
    const bool whole_seconds = info->modified.time_since_epoch() % std::chrono::seconds(1) ==
                               std::chrono::system_clock::duration::zero();
    const auto kCoarseness = whole_seconds ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(50);
    if (kept.ids && kept.cache_dir == cache_dir && kept.changes == changes &&
        kept.identity == info->identity && kept.modified == info->modified &&
        info->modified + kCoarseness < kept.listed_at) {
      contents.ids_ = kept.ids;
      return contents;
    }
  }
  const auto listed_at = std::chrono::system_clock::now();
  contents.ids_ = std::make_shared<const Ids>(list_entry_ids(*folder));
  std::lock_guard lock(kept_mutex);
  kept =
      KeptListing{std::string(cache_dir), info->identity, info->modified, listed_at, changes, contents.ids_};
  return contents;
}

Status<> store_skill_file(std::string_view cache_dir, const SyncedFile& file, std::string_view bytes) {
  const CountsAsChange change;
  // A matching content also proves the id is 64 lower-case hex digits, so it is a safe name.
  if (!content_matches_id(bytes, file.id)) {
    return fail(
        "'" + file.path +
        "' did not arrive as Orvanta Cloud listed it: its contents do not match. Nothing was allowed.");
  }
  const auto not_kept = [&file](std::string_view system_text) {
    return fail("'" + file.path + "' could not be kept: " + std::string(system_text));
  };

  if (Status<> made = platform::create_folders(cache_dir); !made) return not_kept(made.error());
  auto folder = open_cache_folder(cache_dir);
  if (!folder) return not_kept(platform::os_error_text(folder.error()));

  // The temporary file's name is this writer's alone: another writer of the same id uses another.
  platform::AtomicWriteOptions options;
  // What reached the file is what goes under the id: read it back and check it once more.
  options.check = [&file](File& written_file) -> Status<platform::FileWriteError> {
    auto written = written_file.read_up_to(kSkillFileMaxBytes, 0);
    if (!written)
      return fail(platform::FileWriteError{written.error(), platform::os_error_text(written.error())});
    if (!content_matches_id(*written, file.id))
      return fail(platform::FileWriteError{file_error::io(), platform::os_error_text(file_error::io())});
    return done;
  };
  // A folder that cannot be flushed loses nothing stored: the entry is complete and matches its id.
  auto stored = platform::write_file_atomically_at(
      *folder, file.id, [bytes](const platform::ContentSink& put) { return put(bytes); }, options);
  if (!stored) return not_kept(platform::os_error_text(stored.error().error_number));
  return done;
}

void clean_skill_cache(std::string_view cache_dir, const std::set<std::string>& keep_ids,
                       std::chrono::system_clock::time_point run_started) {
  const CountsAsChange change;
  auto folder = open_cache_folder(cache_dir);
  if (!folder) return;
  auto entries = folder->entries();
  if (!entries) return;
  const auto kept_since = run_started - kFileTimeMargin;
  for (const platform::ListedEntry& entry : *entries) {
    if (keep_ids.count(entry.name) != 0) continue;
    const Result<FileInfo, int> info = folder->entry_info(entry.name);
    if (!info) continue;
    if (info->modified >= kept_since) continue;  // possibly just stored by another writer
    (void)folder->remove_file(entry.name);       // a folder fails here and stays
  }
}

Status<> remove_skill_cache(std::string_view cache_dir) {
  const CountsAsChange change;
  if (cache_dir.empty() || cache_dir.find('\0') != std::string_view::npos)
    return fail(platform::os_error_text(file_error::invalid_argument()));
  const Result<FileInfo, int> info = platform::link_info(cache_dir);
  if (!info) {
    if (file_error::is_not_found(info.error())) return done;
    return fail(platform::os_error_text(info.error()));
  }
  if (info->kind != EntryKind::Folder) {
    if (Status<int> removed = platform::remove_file(cache_dir);
        !removed && !file_error::is_not_found(removed.error()))
      return fail(platform::os_error_text(removed.error()));
    return done;
  }
  auto folder = open_cache_folder(cache_dir);
  if (!folder) return fail(platform::os_error_text(folder.error()));
  const int error = remove_contents(*folder);
  if (error != 0) return fail(platform::os_error_text(error));
  if (Status<int> removed = platform::remove_folder(cache_dir);
      !removed && !file_error::is_not_found(removed.error()))
    return fail(platform::os_error_text(removed.error()));
  return done;
}

}  // namespace orvanta::skills
