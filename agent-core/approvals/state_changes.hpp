// The changes made to a State under the store's lock: forgetting the link, replacing the cloud's
// offers (and pruning approvals without an offer), approving program tools and skills, and the list
// removals behind revoking. Whether an approval still fits its offer is told beside the offers
// (approval_matches in programs/program_tools.hpp, same_skill_files in skills/skill_listing.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "programs/program_tools.hpp"
#include "skills/skill_listing.hpp"
#include "state/state.hpp"

namespace orvanta::approvals {

// How many offers are kept from one answer: kMaxProgramOffers (programs/program_tools.hpp) and
// kMaxSkillOffers (skills/skill_listing.hpp).

// The deepest an offer may nest so that state.json (State object, then the offers' array) stays
// within json::kMaxDepth when it is read back.
inline constexpr int kMaxOfferDepth = json::kMaxDepth - 2;

// Drops the link and everything that came with it; the saved cloud address and pause stay.
void forget_link(state::State& state);

// Replaces the offers with the first 20 (50) entries and drops approvals whose name is no longer
// among the valid offers. Entries nested deeper than kMaxOfferDepth are not kept.
void set_programs(state::State& state, const std::vector<json::Json>& programs);
void set_skills(state::State& state, const std::vector<json::Json>& skills);

// Approves the first offered tool of that name, with the program file its command resolves to.
Status<> approve_program(state::State& state, std::string_view name,
                         const std::optional<std::string>& search_path);

// Records the skill as approved and placed, at the end of both lists.
void approve_skill(state::State& state, const state::ApprovedSkill& skill);

// Records the skill as placed only, dropping any approval of that name.
void record_placed_skill(state::State& state, std::string_view name,
                         const std::vector<state::SyncedFile>& files);

// List removals: each removes every matching entry and keeps the others in order.
void remove_folder_entry(state::State& state, std::string_view id);
void remove_approved_program(state::State& state, std::string_view name);
void remove_approved_skill(state::State& state, std::string_view name);
void remove_placed_skill(state::State& state, std::string_view name);
void keep_offered_programs(state::State& state, const std::vector<std::string>& names);
void keep_offered_skills(state::State& state, const std::vector<std::string>& names);

}  // namespace orvanta::approvals
