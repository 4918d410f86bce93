/*
 * Checks skill offers held as JSON and turns them into listings whose names, paths, sizes and ids
 * keep fixed rules, then compares such listings with the skills a state records. offered_skills
 * passes the entries one by one to parse_skill_listing, which refuses an entry whole at its first
 * broken rule. Refusals are gathered and go to the log together after the loop, so one bad entry
 * does not stop the others. The overload for a state's offer list keeps its result with that list.
 */
#include "skills/skill_listing.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/digest.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace orvanta::skills {

using state::ApprovedSkill;
using state::PlacedSkill;
using state::SyncedFile;

namespace {

constexpr std::size_t kMaxFilesPerSkill = 200;
constexpr std::size_t kMaxPathChars = 1024;
// Inclusive: 5242880 passes and 5242881 is refused. It equals kSkillFileMaxBytes of the skill
// cache; if this limit were the larger, a file could be listed here and then be too big to read
// back from the cache.
constexpr std::uint64_t kMaxFileSize = 5242880;  // 5 MiB

// A whole number from 0 to 2^64-1; anything else (missing, negative, fraction, exponent) is 0.
std::uint64_t size_member(const json::Json& object) {
  if (!object.is_object()) return 0;
  const auto found = object.find("size");
  if (found == object.end()) return 0;
  // The unsigned case comes first because is_number_integer is true for unsigned numbers too. Read
  // as signed, 2^63 would turn negative and come back as 0, slipping under the size limit.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer()) {
    const auto value = found->get<std::int64_t>();
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
  }
  return 0;
}

// U+0000-U+001F, U+007F and, as two-byte UTF-8 sequences C2 80 to C2 9F, U+0080-U+009F.
bool has_control_or_backslash(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    // On Windows a backslash separates folders, so 'a\..\b' would otherwise pass the later split
    // at '/' as one harmless piece.
    if (byte < 0x20 || byte == 0x7f || byte == '\\') return true;
    // The path is already known to be valid UTF-8, where C2 appears only as a lead byte. So C2 85
    // (U+0085) is refused, while C2 A0 (U+00A0) passes.
    if (byte == 0xc2 && i + 1 < path.size()) {
      const auto next = static_cast<unsigned char>(path[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

bool is_acceptable_piece(std::string_view piece) {
  // An empty piece comes from a doubled or trailing slash, as in 'a//b' or 'a/'.
  if (piece.empty() || piece == "." || piece == "..") return false;
  // A drive designator such as C: at the start of a piece.
  return !(piece.size() >= 2 && ascii::is_letter(piece[0]) && piece[1] == ':');
}

std::string with_name(const std::string& name, std::string_view rest) {
  return "'" + name + "'" + std::string(rest);
}

}  // namespace

bool is_skill_name(std::string_view name) {
  // A lower-case letter, then up to 39 lower-case letters, digits, '_' or '-'.
  const auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  return !name.empty() && name.size() <= 40 && letter(name.front()) &&
         std::all_of(name.begin() + 1, name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

bool is_skill_relative_path(std::string_view path) {
  if (path.empty() || !text::is_valid_utf8(path)) return false;
  // Counts characters, not bytes, so it comes after the UTF-8 check; a path of 1024 two-byte
  // characters passes with its 2048 bytes.
  if (text::char_count(path) > kMaxPathChars) return false;
  if (path.front() == '/') return false;
  if (has_control_or_backslash(path)) return false;
  std::size_t start = 0;
  // Ends at the first bad piece or after the last one. For 'a/', the second round starts at 2, the
  // end of the path, where substr still gives an empty piece, and that is refused.
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view piece =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!is_acceptable_piece(piece)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

Result<SkillListing> parse_skill_listing(const json::Json& entry) {
  // 1. The name.
  const std::string name = json::text_member(entry, "name");
  if (!is_skill_name(name)) {
    return fail(with_name(name,
                          ": a skill's name starts with a lowercase letter and holds only lowercase "
                          "letters, digits, '-' or '_' (40 at most)."));
  }

  // 2. The file list.
  const auto files_member = entry.find("files");
  // An empty list is accepted and gives a listing without files. The count is checked before
  // anything is reserved or parsed.
  if (files_member == entry.end() || !files_member->is_array() || files_member->size() > kMaxFilesPerSkill) {
    return fail(with_name(name, ": its files could not be read."));
  }

  // 3. Each file, in the order listed.
  std::vector<SyncedFile> files;
  files.reserve(files_member->size());
  for (const auto& element : *files_member) {
    SyncedFile file;
    file.path = json::text_member(element, "path");
    // Lowered before the check because is_file_id takes only 'a' to 'f', and content_matches_id
    // later compares the digits exactly.
    file.id = ascii::to_lower(json::text_member(element, "id"));
    file.size = size_member(element);
    if (!is_skill_relative_path(file.path)) {
      return fail(with_name(name, ": the path '" + file.path + "' is not one inside the skill's folder."));
    }
    if (file.size > kMaxFileSize || !is_file_id(file.id)) {
      return fail(with_name(name, ": '" + file.path + "' could not be read."));
    }
    files.push_back(std::move(file));
  }

  // 4. No two paths that differ only in letter case.
  std::unordered_set<std::string> lower_paths;
  lower_paths.reserve(files.size());
  for (const auto& file : files) {
    // 'README.md' and 'readme.md' would land on one file where the file system ignores case, so
    // the second insert fails and the listing is refused.
    if (!lower_paths.insert(text::to_lower(file.path)).second) {
      return fail(with_name(name, ": two of its files have one path."));
    }
  }

  // 5. No folder on the way to a file that is itself a file.
  for (const auto& file : files) {
    // Tries each parent folder: for 'a/b/c.txt' it looks up 'a', then 'a/b', never the full path,
    // which is in the set itself. It needs the complete set, since the clashing file may be listed
    // later.
    for (std::size_t slash = file.path.find('/'); slash != std::string::npos;
         slash = file.path.find('/', slash + 1)) {
      const std::string folder = text::to_lower(std::string_view(file.path).substr(0, slash));
      if (lower_paths.count(folder) != 0) {
        return fail(with_name(name, ": '" + file.path + "' is in a folder that is also a file."));
      }
    }
  }

  // 6. Byte order of the paths (std::string compares as unsigned bytes).
  std::sort(files.begin(), files.end(),
            [](const SyncedFile& a, const SyncedFile& b) { return a.path < b.path; });

  // 7.
  return SkillListing{name, std::move(files)};
}

namespace {

// The offers are read at every status read of the window; an unreadable entry is written to the
// log when it first appears (or changes), not once a second.
void warn_unreadable(const std::vector<std::pair<std::size_t, std::string>>& errors) {
  static log::RepeatedWarnings repeated;
  std::vector<std::string> keys;
  keys.reserve(errors.size());
  // The position is part of the key, so two entries with the same error are still told apart. Keys
  // follow the order of `errors`, which lets fresh[i] answer for errors[i].
  for (const auto& [index, error] : errors) keys.push_back(std::to_string(index) + '\n' + error);
  const auto fresh = repeated.take_pass(keys);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (fresh[i]) log::warn(log::kSkills, "skill_unreadable", {log::shown("error", errors[i].second)});
  }
}

}  // namespace

std::vector<SkillListing> offered_skills(const std::vector<json::Json>& offers) {
  std::vector<SkillListing> listings;
  std::vector<std::pair<std::size_t, std::string>> errors;
  // The limit counts entries looked at, not listings kept: of 60 offers, the last 10 are ignored
  // even when earlier ones are refused.
  const std::size_t count = std::min(offers.size(), kMaxSkillOffers);
  for (std::size_t i = 0; i < count; ++i) {
    auto parsed = parse_skill_listing(offers[i]);
    if (!parsed.ok()) {
      errors.emplace_back(i, std::move(parsed).error());
      continue;
    }
    // A repeated name is dropped without a warning. An unreadable entry does not claim its name,
    // so a later readable one can still take it.
    const bool known = std::any_of(listings.begin(), listings.end(),
                                   [&](const SkillListing& kept) { return kept.name == parsed->name; });
    if (!known) listings.push_back(std::move(parsed).value());
  }
  warn_unreadable(errors);
  return listings;
}

namespace {
// The validated listings of one offer list, as kept with it.
struct ValidListings {
  std::vector<SkillListing> listings;
};
}  // namespace

const std::vector<SkillListing>& offered_skills(const state::OfferList& offers) {
  return offers
      .derived<ValidListings>(
          [](const std::vector<json::Json>& items) { return ValidListings{offered_skills(items)}; })
      .listings;
}

std::optional<SyncedFile> skill_file_by_path(const SkillListing& listing, std::string_view path) {
  for (const auto& file : listing.files) {
    if (file.path == path) return file;
  }
  return std::nullopt;
}

bool content_matches_id(std::string_view bytes, std::string_view id) { return sha256_hex(bytes) == id; }

// Also sorts out the cache's temporary files: their names are longer than 64 characters, so they
// never count as entries.
bool is_file_id(std::string_view id) {
  return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::vector<std::pair<std::string, std::string>> sorted_file_ids(const std::vector<SyncedFile>& files) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(files.size());
  for (const auto& file : files) pairs.emplace_back(file.path, file.id);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

namespace {

// The same order that sorting (path, id) pairs gives, so both ways of comparing in same_files
// agree.
bool by_path_then_id(const SyncedFile& a, const SyncedFile& b) {
  return a.path != b.path ? a.path < b.path : a.id < b.id;
}

bool same_files(std::string_view name, const std::vector<SyncedFile>& files, const SkillListing& listing) {
  // Equal sizes are also what keeps the std::equal below inside listing.files, as it is given no
  // end for the second list. File sizes are not compared.
  if (name != listing.name || files.size() != listing.files.size()) return false;
  // An approval keeps the listing's files in the listing's order, so both lists are usually
  // sorted already and compare pair by pair without sorting copies of them.
  if (std::is_sorted(files.begin(), files.end(), by_path_then_id) &&
      std::is_sorted(listing.files.begin(), listing.files.end(), by_path_then_id)) {
    return std::equal(
        files.begin(), files.end(), listing.files.begin(),
        [](const SyncedFile& a, const SyncedFile& b) { return a.path == b.path && a.id == b.id; });
  }
  return sorted_file_ids(files) == sorted_file_ids(listing.files);
}

}  // namespace

bool same_skill_files(const ApprovedSkill& skill, const SkillListing& listing) {
  return same_files(skill.name, skill.files, listing);
}

bool same_skill_files(const PlacedSkill& skill, const SkillListing& listing) {
  return same_files(skill.name, skill.files, listing);
}

}  // namespace orvanta::skills
