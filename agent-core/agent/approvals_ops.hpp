// The operations behind the window's Allow and Revoke buttons: allowing and revoking program tools
// and skills, and the skill folder that "Show in File Explorer" opens. Nothing the cloud offers
// runs on this PC before the person allows it here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "base/result.hpp"
#include "skills/skill_listing.hpp"

namespace orvanta::agent {

// Approves the offered program tool of that name with the program file its command resolves to
// now; gives the sentence of approve_program when it cannot. Logs `program_allowed`, wakes the run loop.
Status<> allow_program(Agent& agent, std::string_view name);

// Removes every approval of the program tool (of the skill) of that name, stores the waiting-tool
// keys of the State as it then is, and wakes the run loop. A skill's placed files stay.
void revoke_program(Agent& agent, std::string_view name);
void revoke_skill(Agent& agent, std::string_view name);

// Allows the offered skill of that name, holding the skill lock for the whole run: makes sure the
// skill cache holds every offered file (downloading what is missing or changed), reads SKILL.md,
// checks that the offer did not change meanwhile, places the files in the skill's folder, finds
// every script's program and records the approval. A script whose program is missing leaves the
// skill placed but not approved, with "Script '{}': {}". Gives nothing, or the sentence for the
// person. An unpairing meanwhile wins: nothing is recorded and what was placed is removed.
async::Task<Status<>> allow_skill(AgentPtr agent, std::string name);

// The last step of allowing a skill whose files were just placed in the skill's folder: records the
// approval `skill` (when `approve`) or only the placement of its files, dropping any approval of
// that name. It records under the State's lock and only while the State's link is still the one
// with `link_id`; otherwise it records nothing, removes what was placed and gives "This PC is not
// paired." (no link any more) or the changed-meanwhile sentence (another link).
Status<> record_allowed_skill(Agent& agent, std::string_view link_id, const state::ApprovedSkill& skill,
                              bool approve);

// The skill's folder, made when missing, for a skill that is offered or placed; else
// "There is no skill '{}' here.", or "The skill's folder could not be made: {}".
Result<std::string> ensure_skill_folder(Agent& agent, std::string_view name);

// True when `now` is present and has the name and, file by file in order, the sizes, paths and
// ids of `earlier`.
bool skill_listing_eq(const std::optional<skills::SkillListing>& now, const skills::SkillListing& earlier);

}  // namespace orvanta::agent
