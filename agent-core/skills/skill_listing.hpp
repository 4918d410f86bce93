// Skill offers as the cloud sends them, validated into SkillListings, and the small routines over
// skill file lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "state/state.hpp"

namespace orvanta::skills {

// How many skill offers are kept from one answer.
inline constexpr std::size_t kMaxSkillOffers = 50;

// One validated skill offer; files sorted by the bytes of their paths.
struct SkillListing {
  std::string name;
  std::vector<state::SyncedFile> files;
};

// The readable listings among the first 50 entries, in order (each unreadable entry logged as
// the warning skill_unreadable); a repeated name keeps its first listing.
std::vector<SkillListing> offered_skills(const std::vector<json::Json>& offers);
// The same for the State's offers, worked out once per list and kept with it (so each unreadable
// entry is logged once): valid while the list lives and is not changed.
const std::vector<SkillListing>& offered_skills(const state::OfferList& offers);
Result<SkillListing> parse_skill_listing(const json::Json& entry);

// The skill-name rule "^[a-z][a-z0-9_-]{0,39}$", matched against the whole name.
bool is_skill_name(std::string_view name);

// The skill-file path rule.
bool is_skill_relative_path(std::string_view path);

// The listing's file whose path equals `path` exactly, or none.
std::optional<state::SyncedFile> skill_file_by_path(const SkillListing& listing, std::string_view path);

// True when the lower-case hex SHA-256 of `bytes` equals `id` exactly.
bool content_matches_id(std::string_view bytes, std::string_view id);

// A skill file's id as the cloud names it: 64 lower-case hex digits (so never a path of its own).
bool is_file_id(std::string_view id);

// The (path, id) pairs sorted by path, then id, byte by byte.
std::vector<std::pair<std::string, std::string>> sorted_file_ids(const std::vector<state::SyncedFile>& files);

// True when the names are equal and the (path, id) pairs are the same, in any order.
bool same_skill_files(const state::ApprovedSkill& skill, const SkillListing& listing);
bool same_skill_files(const state::PlacedSkill& skill, const SkillListing& listing);

}  // namespace orvanta::skills
