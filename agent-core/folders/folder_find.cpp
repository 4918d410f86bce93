// folder_find: files found by name in the trees of the shared folders. The walk lists each
// folder once, judges its entries from the listing alone, never enters a link, and stops at the
// match and entry limits.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include <re2/re2.h>

#include "base/text.hpp"
#include "folders/folder_tool_parts.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using json::Json;
using platform::UniqueFd;

namespace {

constexpr std::string_view kSkippedFolders[] = {".git", ".Trash", "__pycache__", "node_modules"};
constexpr std::int64_t kPatternMemory = 1 << 20;

bool is_skipped(std::string_view name) {
  for (const std::string_view skipped : kSkippedFolders) {
    if (name == skipped) return true;
  }
  return false;
}

// The query, ready to judge lower-cased names.
class NameQuery {
 public:
  explicit NameQuery(std::string_view query) {
    const std::string lowered = text::to_lower(text::trim(query));
    if (lowered.empty()) return;
    if (lowered.find('*') != std::string::npos) {
      std::string pattern = "^";
      std::size_t at = 0;
      for (;;) {
        const std::size_t star = lowered.find('*', at);
        pattern += RE2::QuoteMeta(std::string_view(lowered).substr(at, star - at));
        if (star == std::string::npos) break;
        pattern += ".*";
        at = star + 1;
      }
      pattern += "$";
      RE2::Options options;
      options.set_dot_nl(true);
      options.set_max_mem(kPatternMemory);
      options.set_log_errors(false);
      pattern_ = std::make_unique<RE2>(pattern, options);
      if (!pattern_->ok()) pattern_.reset();
      return;
    }
    // Words: the runs between Unicode white space.
    std::size_t at = 0;
    std::size_t word_start = 0;
    while (at < lowered.size()) {
      const std::size_t before = at;
      const char32_t c = text::next_char(lowered, at);
      if (text::is_unicode_space(c)) {
        if (before > word_start) words_.push_back(lowered.substr(word_start, before - word_start));
        word_start = at;
      }
    }
    if (lowered.size() > word_start) words_.push_back(lowered.substr(word_start));
  }

  bool matches(std::string_view lowered_name) const {
    if (pattern_) return RE2::FullMatch(lowered_name, *pattern_);
    if (words_.empty()) return false;
    for (const std::string& word : words_) {
      if (lowered_name.find(word) == std::string_view::npos) return false;
    }
    return true;
  }

 private:
  std::unique_ptr<RE2> pattern_;
  std::vector<std::string> words_;
};

std::string utc_seconds(std::time_t time) {
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char buffer[32];
  const std::size_t written = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(buffer, written);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Listing = std::shared_ptr<DIR>;

// A folder still to walk: its name in the listing that holds it (kept open while any of its
// folders wait), and its path below the shared folder.
struct Pending {
  Listing parent;
  std::string name;
  std::string relative;
};

class Walk {
 public:
  Walk(const NameQuery& query, const OwnFiles& own_files, const std::stop_token& stop, FindLimits limits)
      : query_(query),
        own_files_(own_files),
        stop_(stop),
        limits_(limits),
        state_dir_name_(platform::file_name(own_files.state_dir())),
        autostart_name_(own_files.autostart_entry() ? platform::file_name(*own_files.autostart_entry())
                                                    : "") {}

  bool over() const {
    return files_.size() >= limits_.matches || examined_ >= limits_.entries || stop_.stop_requested();
  }

  Status<> walk(std::size_t number, const std::string& root) {
    if (own_files_.contains(root)) return done;
    ASSIGN_OR_RETURN(UniqueFd fd, open_no_follow(root, O_RDONLY | O_DIRECTORY));
    Listing listing = open_listing(std::move(fd));
    if (!listing) return fail(platform::os_error_text(errno));
    std::vector<Pending> stack;
    list(number, root, listing, std::string(), stack);
    while (!stack.empty() && !over()) {
      Pending next = std::move(stack.back());
      stack.pop_back();
      const int at = ::dirfd(next.parent.get());
      UniqueFd child(::openat(at, next.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      next.parent.reset();
      if (!child) {
        // Gone or swapped for a link meanwhile: nothing of the tree is missed. Anything else
        // kept a folder of the tree from being searched, and the answer says so.
        if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR) unlisted_ = true;
        continue;
      }
      Listing child_listing = open_listing(std::move(child));
      if (!child_listing) {
        unlisted_ = true;
        continue;
      }
      list(number, root, child_listing, next.relative, stack);
    }
    return done;
  }

  Json answer() {
    Json object = Json::object();
    object["files"] = Json(std::move(files_));
    object["incomplete"] = files_limit_reached_ || examined_ >= limits_.entries || unlisted_;
    return object;
  }

 private:
  static Listing open_listing(UniqueFd fd) {
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) return nullptr;
    fd.release();
    return Listing(dir, DirCloser());
  }

  void list(std::size_t number, const std::string& root, const Listing& listing, const std::string& relative,
            std::vector<Pending>& stack) {
    DIR* dir = listing.get();
    while (!over()) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        if (errno != 0) unlisted_ = true;
        return;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      ++examined_;
      unsigned char type = entry->d_type;
      struct stat info {};
      bool have_info = false;
      if (type == DT_UNKNOWN) {
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        have_info = true;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
      }
      if (type == DT_LNK) continue;
      std::string child = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
      if (type == DT_DIR) {
        if (is_skipped(name) || is_own(root, child)) continue;
        stack.push_back(Pending{listing, std::string(name), std::move(child)});
        continue;
      }
      if (!query_.matches(text::to_lower(text::decode_utf8_lossy(name))) || is_own(root, child)) continue;
      if (!have_info && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      Json match = Json::object();
      match["folder"] = number;
      match["path"] = text::decode_utf8_lossy(child);
      match["size"] = static_cast<std::uint64_t>(info.st_size);
      match["modified"] = utc_seconds(info.st_mtim.tv_sec);
      files_.push_back(std::move(match));
      if (files_.size() >= limits_.matches) files_limit_reached_ = true;
    }
  }

  // Whether the entry at `relative` below `root` is the agent's state folder or sign-in entry;
  // its full path is made only for a name that could be one of them.
  bool is_own(const std::string& root, const std::string& relative) const {
    const std::string_view name = std::string_view(relative).substr(relative.rfind('/') + 1);
    const bool maybe = (!state_dir_name_.empty() && name == state_dir_name_) ||
                       (!autostart_name_.empty() && name == autostart_name_);
    return maybe && own_files_.contains(platform::join_path(root, relative));
  }

  const NameQuery& query_;
  const OwnFiles& own_files_;
  const std::stop_token& stop_;
  FindLimits limits_;
  const std::string state_dir_name_;
  const std::string autostart_name_;
  std::vector<Json> files_;
  std::size_t examined_ = 0;
  bool files_limit_reached_ = false;
  bool unlisted_ = false;  // a folder of a tree could not be listed
};

}  // namespace

Result<Json> find_in_folders(const std::vector<NumberedFolder>& folders, std::string_view query,
                             const OwnFiles& own_files, const std::stop_token& stop, FindLimits limits) {
  const NameQuery name_query(query);
  Walk walk(name_query, own_files, stop, limits);
  for (const NumberedFolder& shared : folders) {
    if (walk.over()) break;
    const Result<std::string> root = platform::canonical_path(shared.folder->path);
    if (!root) return fail("The folder " + shared.folder->path + " is not there now.");
    TRY(walk.walk(shared.number, *root));
  }
  return walk.answer();
}

}  // namespace orvanta::folders
