// The offers that wait for the person: the program tools and skills offered and not approved as
// offered, each named by a key that holds what the person would approve.
#pragma once

#include <set>
#include <string>

#include "base/json.hpp"
#include "programs/program_tools.hpp"
#include "skills/skill_listing.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

// The keys of the offered program tools and skills that are not approved as offered.
std::set<std::string> waiting_tool_keys(const state::State& state);

// A program tool's key: the compact JSON text of [name, command, parts].
std::string program_tool_key(const programs::ProgramTool& tool);

// The tool's argument parts as a JSON array of {"value": text} and {"param": name} objects.
json::Json param_entries_json(const programs::ProgramTool& tool);

// A skill's key: the compact JSON text of ["skill", name, [[path, id], ...]] in sorted order.
std::string skill_listing_key(const skills::SkillListing& listing);

}  // namespace orvanta::agent
