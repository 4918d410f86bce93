// folder_find: files found by name in the trees of the shared folders. The walk lists each
// folder once, judges its entries from the listing alone, never enters a link, and stops at the
// match and entry limits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "base/text.hpp"
#include "folders/folder_tool_parts.hpp"
#include "platform/file.hpp"
#include "platform/folder_listing.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using json::Json;
using platform::EntryKind;
using platform::FolderListing;
namespace file_error = platform::file_error;

namespace {

constexpr std::string_view kSkippedFolders[] = {".git", ".Trash", "__pycache__", "node_modules"};
// What a query may hold; a longer one could name no file anyway (a file name holds at most 255
// bytes), and the cost of judging each name grows with its words or stars.
constexpr std::size_t kMaxQueryChars = 1000;
constexpr std::size_t kMaxQueryParts = 32;
constexpr std::string_view kOutOfWorkNote =
    "The search stopped before it had looked at every name: this query is too much work to match "
    "against them all. Use fewer words or stars.";

bool is_skipped(std::string_view name) {
  for (const std::string_view skipped : kSkippedFolders) {
    if (name == skipped) return true;
  }
  return false;
}

// The query, ready to judge lower-cased names: the words of a word query, or the pieces between
// the stars of a name pattern. A pattern "p0*p1*...*pn" matches a name that starts with p0, ends
// with pn and holds p1 to pn-1 in order between them without overlap: the regular expression
// ^p0.*p1.*...pn$ with every piece taken literally, matched here by finding each middle piece
// leftmost after the one before (the leftmost place leaves the most room for the rest), so the
// cost of a name is bounded by its length times the number of pieces.
class NameQuery {
 public:
  static Result<NameQuery> parse(std::string_view query) {
    const std::string_view trimmed = text::trim(query);
    if (text::char_count(trimmed) > kMaxQueryChars) return fail(too_long());
    NameQuery parsed;
    const std::string lowered = text::to_lower(trimmed);
    if (lowered.find('*') != std::string::npos) {
      parsed.pattern_ = true;
      std::size_t at = 0;
      for (;;) {
        const std::size_t star = lowered.find('*', at);
        parsed.parts_.push_back(lowered.substr(at, star - at));
        if (star == std::string::npos) break;
        at = lowered.find_first_not_of('*', star);  // a run of stars is one star
        if (at == std::string::npos) at = lowered.size();
      }
      if (parsed.parts_.size() - 1 > kMaxQueryParts) return fail(too_long());
      return parsed;
    }
    // Words: the runs between Unicode white space. A word given twice is judged once.
    std::size_t at = 0;
    std::size_t word_start = 0;
    std::size_t words = 0;
    const auto add_word = [&](std::size_t end) {
      if (end <= word_start) return;
      ++words;
      std::string word = lowered.substr(word_start, end - word_start);
      if (std::find(parsed.parts_.begin(), parsed.parts_.end(), word) == parsed.parts_.end())
        parsed.parts_.push_back(std::move(word));
    };
    while (at < lowered.size()) {
      const std::size_t before = at;
      const char32_t c = text::next_char(lowered, at);
      if (text::is_unicode_space(c)) {
        add_word(before);
        word_start = at;
      }
    }
    add_word(lowered.size());
    if (words > kMaxQueryParts) return fail(too_long());
    return parsed;
  }

  // Whether the lower-cased name matches; each word or piece judged against it adds the name's
  // length (and one) to `work`.
  bool matches(std::string_view name, std::uint64_t& work) const {
    const std::uint64_t cost = name.size() + 1;
    if (!pattern_) {
      if (parts_.empty()) return false;
      for (const std::string& word : parts_) {
        work += cost;
        if (name.find(word) == std::string_view::npos) return false;
      }
      return true;
    }
    const std::string& first = parts_.front();
    const std::string& last = parts_.back();
    work += 2 * cost;
    if (name.size() < first.size() + last.size() || !name.starts_with(first) || !name.ends_with(last))
      return false;
    const std::string_view middle = name.substr(first.size(), name.size() - first.size() - last.size());
    std::size_t at = 0;
    for (std::size_t i = 1; i + 1 < parts_.size(); ++i) {
      work += cost;
      const std::size_t found = middle.find(parts_[i], at);
      if (found == std::string_view::npos) return false;
      at = found + parts_[i].size();
    }
    return true;
  }

 private:
  static std::string too_long() {
    return "That query is too long: give at most " + std::to_string(kMaxQueryChars) +
           " characters and at most " + std::to_string(kMaxQueryParts) + " words or stars.";
  }

  bool pattern_ = false;
  std::vector<std::string> parts_;
};

// The time to the second in UTC, as "2026-01-02T03:04:05Z".
std::string utc_seconds(std::chrono::system_clock::time_point at) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
  const auto days = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date(days);
  const std::chrono::hh_mm_ss time(seconds - days);
  char buffer[48];
  const int written =
      std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                    static_cast<int>(time.seconds().count()));
  return std::string(buffer, static_cast<std::size_t>(written));
}

using Listing = std::shared_ptr<FolderListing>;

// A folder still to walk: its name in the listing that holds it (kept open while any of its
// folders wait), and its path below the shared folder.
struct Pending {
  Listing parent;
  std::string name;
  std::string relative;
};

std::string joined(const std::vector<std::string>& sentences) {
  std::string all;
  for (const std::string& sentence : sentences) all += (all.empty() ? "" : " ") + sentence;
  return all;
}

class Walk {
 public:
  Walk(const NameQuery& query, const OwnFiles& own_files, const std::stop_token& stop, FindLimits limits)
      : query_(query), own_files_(own_files), stop_(stop), limits_(limits), own_(own_files.existing()) {}

  bool over() const {
    return files_.size() >= limits_.matches || examined_ >= limits_.entries || work_ >= limits_.work ||
           stop_.stop_requested();
  }

  // Walks the tree of one shared folder; the error is the OS error text of a folder that cannot
  // be listed at all.
  Status<> walk(std::size_t number, const std::string& root) {
    if (own_files_.contains(root)) return done;
    ASSIGN_OR_RETURN(const platform::Folder folder, open_folder_no_follow(root));
    Result<FolderListing, int> opened = FolderListing::of(folder);
    if (!opened) return fail(platform::os_error_text(opened.error()));
    const Listing listing = std::make_shared<FolderListing>(std::move(*opened));
    std::vector<Pending> stack;
    list(number, listing, std::string(), stack);
    while (!stack.empty() && !over()) {
      Pending next = std::move(stack.back());
      stack.pop_back();
      Result<platform::Folder, int> child = next.parent->open_folder(next.name);
      next.parent.reset();
      if (!child) {
        // Gone or swapped for a link meanwhile: nothing of the tree is missed. Anything else
        // kept a folder of the tree from being searched, and the answer says so.
        const int error = child.error();
        if (!file_error::is_not_found(error) && error != file_error::too_many_links() &&
            error != file_error::not_a_folder())
          unlisted_ = true;
        continue;
      }
      const Result<platform::FileInfo, int> folder_info = child->info();
      if (!folder_info) {
        unlisted_ = true;
        continue;
      }
      if (is_own(folder_info->identity)) continue;
      Result<FolderListing, int> child_listing = FolderListing::of(*child);
      if (!child_listing) {
        unlisted_ = true;
        continue;
      }
      list(number, std::make_shared<FolderListing>(std::move(*child_listing)), next.relative, stack);
    }
    return done;
  }

  // A sentence for the answer's note (a shared folder that was not searched, and why).
  void note(std::string sentence) { notes_.push_back(std::move(sentence)); }

  Json answer() {
    const bool out_of_work = work_ >= limits_.work;
    if (out_of_work) notes_.push_back(std::string(kOutOfWorkNote));
    Json object = Json::object();
    object["files"] = Json(std::move(files_));
    object["incomplete"] =
        files_limit_reached_ || examined_ >= limits_.entries || out_of_work || unlisted_ || !notes_.empty();
    if (!notes_.empty()) object["note"] = joined(notes_);
    return object;
  }

 private:
  void list(std::size_t number, const Listing& listing, const std::string& relative,
            std::vector<Pending>& stack) {
    while (!over()) {
      const std::optional<platform::ListedEntry> entry = listing->next();
      if (!entry) {
        if (listing->failure() != 0) unlisted_ = true;
        return;
      }
      const std::string_view name = entry->name;
      ++examined_;
      if (entry->is_link) continue;
      std::string child = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
      // Anything else than a folder or a link (a pipe, a device) is found as a file is.
      if (entry->kind == EntryKind::Folder) {
        if (is_skipped(name)) continue;
        stack.push_back(Pending{listing, std::string(name), std::move(child)});
        continue;
      }
      if (!query_.matches(text::to_lower(text::decode_utf8_lossy(name)), work_)) continue;
      const Result<platform::FileInfo, int> info = listing->entry_info(name);
      if (!info) continue;
      if (is_own(info->identity)) continue;
      Json match = Json::object();
      match["folder"] = number;
      match["path"] = text::decode_utf8_lossy(child);
      match["size"] = info->size;
      match["modified"] = utc_seconds(info->modified);
      files_.push_back(std::move(match));
      if (files_.size() >= limits_.matches) files_limit_reached_ = true;
    }
  }

  // Whether a file or folder met on the walk is one of the agent's own, told by its identity so
  // that no other spelling of it (another case, a bind mount, a hard link) is listed.
  bool is_own(const platform::FileIdentity& identity) const {
    return std::find(own_.begin(), own_.end(), identity) != own_.end();
  }

  const NameQuery& query_;
  const OwnFiles& own_files_;
  const std::stop_token& stop_;
  FindLimits limits_;
  const std::vector<platform::FileIdentity> own_;  // the agent's own files that exist
  std::vector<Json> files_;
  std::size_t examined_ = 0;
  std::uint64_t work_ = 0;  // of matching names against the query
  bool files_limit_reached_ = false;
  bool unlisted_ = false;           // a folder of a tree could not be listed
  std::vector<std::string> notes_;  // what the answer says about the search
};

}  // namespace

Result<Json> find_in_folders(const std::vector<NumberedFolder>& folders, std::string_view query,
                             const OwnFiles& own_files, const std::stop_token& stop, FindLimits limits) {
  ASSIGN_OR_RETURN(const NameQuery name_query, NameQuery::parse(query));
  Walk walk(name_query, own_files, stop, limits);
  std::vector<std::string> not_searched;
  for (const NumberedFolder& shared : folders) {
    if (walk.over()) break;
    const std::string& path = shared.folder->path;
    const Result<std::string> root = platform::canonical_path(path);
    if (!root) {
      not_searched.push_back("The folder " + path + " is not there now.");
    } else if (Status<> walked = walk.walk(shared.number, *root); !walked) {
      not_searched.push_back("The folder " + path + " could not be searched: " + walked.error() + ".");
    }
  }
  // When no folder could be searched there is no answer to give: only why.
  if (!not_searched.empty() && not_searched.size() == folders.size()) return fail(joined(not_searched));
  for (std::string& sentence : not_searched) walk.note(std::move(sentence));
  return walk.answer();
}

}  // namespace orvanta::folders
