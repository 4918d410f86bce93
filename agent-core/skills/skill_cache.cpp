// The skill cache's file operations on a POSIX system: every entry is reached relative to one
// opened cache folder, and nothing is opened, renamed or removed through a link.
#include "skills/skill_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/digest.hpp"
#include "platform/atomic_file.hpp"
#include "platform/host_fs.hpp"
#include "platform/unique_fd.hpp"
#include "skills/skill_listing.hpp"

namespace orvanta::skills {

using state::SyncedFile;

namespace {

using platform::UniqueFd;

// File times come from a coarse clock that may lag the wall clock a little.
constexpr auto kFileTimeMargin = std::chrono::seconds(5);

// Opens the cache folder itself without following a link in its place; errno on failure.
Result<UniqueFd, int> open_folder_nofollow(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return fail(EINVAL);
  const std::string text(path);
  UniqueFd fd(::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail(errno);
  return fd;
}

// Reads at most `limit` + 1 bytes from the current offset (pread from `offset` when given).
Result<std::string, int> read_up_to(int fd, std::uint64_t limit, std::optional<off_t> offset = std::nullopt) {
  std::string bytes;
  char buffer[64 * 1024];
  off_t at = offset.value_or(0);
  while (bytes.size() <= limit) {
    const ssize_t got = offset ? ::pread(fd, buffer, sizeof buffer, at) : ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return bytes;
}

// The names in an opened folder, "." and ".." left out; errno on failure.
Result<std::vector<std::string>, int> list_names(int folder_fd) {
  const int listing_fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return fail(errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(listing_fd);
    return fail(error);
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

std::chrono::system_clock::time_point changed_at(const struct stat& info) {
  const auto since_epoch =
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

// Empties an opened folder, removing links as entries and never entering them.
int remove_contents(int folder_fd) {
  auto names = list_names(folder_fd);
  if (!names) return names.error();
  int first_error = 0;
  const auto note = [&first_error](int error) {
    if (first_error == 0 && error != ENOENT) first_error = error;
  };
  for (const std::string& name : *names) {
    struct stat info {};
    if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      note(errno);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      UniqueFd inner(::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner) {
        note(errno);
        continue;
      }
      note(remove_contents(inner.get()));
      if (::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) != 0) note(errno);
    } else if (::unlinkat(folder_fd, name.c_str(), 0) != 0) {
      note(errno);
    }
  }
  return first_error;
}

}  // namespace

Result<std::string> read_cache_entry(std::string_view cache_dir, std::string_view id) {
  if (!is_file_id(id)) return fail(platform::os_error_text(EINVAL));
  auto folder = open_folder_nofollow(cache_dir);
  if (!folder) return fail(platform::os_error_text(folder.error()));
  const std::string name(id);
  // O_NONBLOCK: a planted pipe must not hang the reader; a regular file ignores it.
  UniqueFd entry(::openat(folder->get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!entry) return fail(platform::os_error_text(errno));
  struct stat info {};
  if (::fstat(entry.get(), &info) != 0) return fail(platform::os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail(platform::os_error_text(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  auto bytes = read_up_to(entry.get(), kSkillFileMaxBytes);
  if (!bytes) return fail(platform::os_error_text(bytes.error()));
  if (bytes->size() > kSkillFileMaxBytes) return fail(platform::os_error_text(EFBIG));
  return std::move(*bytes);
}

bool cache_entry_matches(std::string_view cache_dir, std::string_view id) {
  const Result<std::string> bytes = read_cache_entry(cache_dir, id);
  return bytes.ok() && content_matches_id(*bytes, id);
}

bool cache_entry_present(std::string_view cache_dir, std::string_view id) {
  if (!is_file_id(id)) return false;
  auto folder = open_folder_nofollow(cache_dir);
  if (!folder) return false;
  const std::string name(id);
  struct stat info {};
  return ::fstatat(folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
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
CacheContents::Ids list_entry_ids(int folder_fd) {
  CacheContents::Ids ids;
  const int listing_fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return ids;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return ids;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!is_file_id(name)) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {  // file systems that do not say: look without following
      struct stat info {};
      regular = ::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    }
    if (regular) ids.emplace(name);
  }
  ::closedir(listing);
  return ids;
}

struct KeptListing {
  std::string cache_dir;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  std::chrono::system_clock::time_point listed_at;
  std::uint64_t changes = 0;
  std::shared_ptr<const CacheContents::Ids> ids;
};

std::mutex kept_mutex;
KeptListing kept;  // guarded by kept_mutex

std::chrono::system_clock::time_point time_of(const struct timespec& at) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(at.tv_sec) +
                                                                      std::chrono::nanoseconds(at.tv_nsec)));
}

}  // namespace

CacheContents CacheContents::read(std::string_view cache_dir) {
  CacheContents contents;
  auto folder = open_folder_nofollow(cache_dir);
  if (!folder) return contents;
  struct stat info {};
  if (::fstat(folder->get(), &info) != 0) return contents;
  const std::uint64_t changes = cache_changes.load();
  {
    std::lock_guard lock(kept_mutex);
    // A folder changed within this margin of its listing may have changed again unseen: file
    // times are only as fine as the kernel's clock tick, or whole seconds on file systems that
    // keep no finer times (their nanoseconds are 0).
    const auto kCoarseness =
        info.st_mtim.tv_nsec == 0 ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(50);
    if (kept.ids && kept.cache_dir == cache_dir && kept.changes == changes && kept.device == info.st_dev &&
        kept.inode == info.st_ino && kept.modified.tv_sec == info.st_mtim.tv_sec &&
        kept.modified.tv_nsec == info.st_mtim.tv_nsec &&
        time_of(info.st_mtim) + kCoarseness < kept.listed_at) {
      contents.ids_ = kept.ids;
      return contents;
    }
  }
  const auto listed_at = std::chrono::system_clock::now();
  contents.ids_ = std::make_shared<const Ids>(list_entry_ids(folder->get()));
  std::lock_guard lock(kept_mutex);
  kept = KeptListing{std::string(cache_dir), info.st_dev, info.st_ino, info.st_mtim, listed_at, changes,
                     contents.ids_};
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
  const auto not_kept = [&file](int error) {
    return fail("'" + file.path + "' could not be kept: " + platform::os_error_text(error));
  };

  std::error_code created;
  std::filesystem::create_directories(std::filesystem::path(std::string(cache_dir)), created);
  if (created) return not_kept(created.value());
  auto folder = open_folder_nofollow(cache_dir);
  if (!folder) return not_kept(folder.error());

  // The temporary file's name is this writer's alone: another writer of the same id uses another.
  platform::AtomicWriteOptions options;
  // What reached the file is what goes under the id: read it back and check it once more.
  options.check = [&file](int fd) -> Status<platform::FileWriteError> {
    auto written = read_up_to(fd, kSkillFileMaxBytes, off_t{0});
    if (!written)
      return fail(platform::FileWriteError{written.error(), platform::os_error_text(written.error())});
    if (!content_matches_id(*written, file.id))
      return fail(platform::FileWriteError{EIO, platform::os_error_text(EIO)});
    return done;
  };
  // A folder that cannot be flushed loses nothing stored: the entry is complete and matches its id.
  auto stored = platform::write_file_atomically_at(
      folder->get(), file.id, [bytes](const platform::ContentSink& put) { return put(bytes); }, options);
  if (!stored) return not_kept(stored.error().error_number);
  return done;
}

void clean_skill_cache(std::string_view cache_dir, const std::set<std::string>& keep_ids,
                       std::chrono::system_clock::time_point run_started) {
  const CountsAsChange change;
  auto folder = open_folder_nofollow(cache_dir);
  if (!folder) return;
  auto names = list_names(folder->get());
  if (!names) return;
  const auto kept_since = run_started - kFileTimeMargin;
  for (const std::string& name : *names) {
    if (keep_ids.count(name) != 0) continue;
    struct stat info {};
    if (::fstatat(folder->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (changed_at(info) >= kept_since) continue;  // possibly just stored by another writer
    ::unlinkat(folder->get(), name.c_str(), 0);    // a folder fails here and stays
  }
}

Status<> remove_skill_cache(std::string_view cache_dir) {
  const CountsAsChange change;
  if (cache_dir.empty() || cache_dir.find('\0') != std::string_view::npos)
    return fail(platform::os_error_text(EINVAL));
  const std::string path(cache_dir);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return done;
    return fail(platform::os_error_text(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(platform::os_error_text(errno));
    return done;
  }
  auto folder = open_folder_nofollow(cache_dir);
  if (!folder) return fail(platform::os_error_text(folder.error()));
  const int error = remove_contents(folder->get());
  if (error != 0) return fail(platform::os_error_text(error));
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return fail(platform::os_error_text(errno));
  return done;
}

}  // namespace orvanta::skills
