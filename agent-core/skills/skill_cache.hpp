// The skill cache: a flat, content-addressed folder ("skill-cache" in the state folder) with one
// file per distinct skill-file content, named by its id (the 64 lower-case hex digits of the
// content's SHA-256), no extension.
//
// Two writers share the cache without a common lock: the allow command and the background
// skill-file sync. Every entry is stored through a temporary file of its own writer
// ("<id>.<32 random hex digits>.part", created exclusively, never through a link), written in
// full, flushed to disk, read back and checked against the id, and only then renamed onto "<id>".
// So the file under an id's name is always either absent or complete with content that matches
// the id, and two writers of one id never touch each other's temporary file.
//
// Nothing here follows a link: neither the cache folder itself nor an entry is read, written or
// removed through one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.hpp"
#include "state/state.hpp"

namespace orvanta::skills {

// The most bytes a skill file may have (exactly this many is allowed).
inline constexpr std::uint64_t kSkillFileMaxBytes = 5'242'880;

// The content of the entry `id`, or the operating system's error text. An id that is not 64
// lower-case hex digits, an entry that is a link, a folder or anything but a regular file, and
// an entry larger than kSkillFileMaxBytes cannot be read. The content is not checked here.
Result<std::string> read_cache_entry(std::string_view cache_dir, std::string_view id);

// True when the entry `id` can be read and its content matches the id (read and hashed).
bool cache_entry_matches(std::string_view cache_dir, std::string_view id);

// True when the entry `id` is a regular file (not a link, not a folder); its content is not read.
bool cache_entry_present(std::string_view cache_dir, std::string_view id);

// What cache_entry_present tells, for every id at once, from one listing of the cache folder:
// the names of its regular files that are ids. A missing or unreadable folder holds nothing.
// The last listing is kept and given again while the folder is unchanged: no writer of this
// program changed it since (they all count their changes) and its modification time is what it
// was, and older than the listing by more than the clock's coarseness.
class CacheContents {
 public:
  // Ids looked up as they are given, without a copy of each.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };
  using Ids = std::unordered_set<std::string, IdHash, std::equal_to<>>;

  static CacheContents read(std::string_view cache_dir);
  bool holds(std::string_view id) const { return ids_ && ids_->find(id) != ids_->end(); }

 private:
  std::shared_ptr<const Ids> ids_;
};

// Stores downloaded `bytes` as the entry of `file.id`, replacing an existing entry. Fails with
//   "'{}' did not arrive as Orvanta Cloud listed it: its contents do not match. Nothing was allowed."
// when the bytes do not match the id (nothing is written), or with
//   "'{}' could not be kept: {}"
// (the file's listed path, the operating system's text) when the cache folder cannot be created,
// the temporary file cannot be written or the rename fails. A failed writer removes its own
// temporary file.
Status<> store_skill_file(std::string_view cache_dir, const state::SyncedFile& file, std::string_view bytes);

// The clean-up at the end of a sync run. Removes, as files, the entries whose names are not in
// `keep_ids`; folders, entries that cannot be removed and entries that cannot be looked at stay,
// and failures are ignored. A cache folder that is missing, a link or unreadable is left alone.
//
// Protecting the other writer: the allow command may store entries while a sync runs, for a
// listing that the sync's snapshot of the offers does not hold. So the clean-up also keeps every
// entry (and every temporary file) changed at or after `run_started`, minus a margin of a few
// seconds for the coarse clock of file times. The sync passes the moment it started, taken before
// its first snapshot of the state, and the ids of every file of every listing of that snapshot.
// A caller that knows of ids in use elsewhere adds them to `keep_ids`.
void clean_skill_cache(std::string_view cache_dir, const std::set<std::string>& keep_ids,
                       std::chrono::system_clock::time_point run_started);

// Removes the whole cache folder with everything in it, never entering a link (a link inside is
// removed as an entry; a link in place of the folder is removed itself). A missing folder counts
// as removed; otherwise the first failure's operating-system text.
Status<> remove_skill_cache(std::string_view cache_dir);

}  // namespace orvanta::skills
