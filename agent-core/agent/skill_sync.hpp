// The skill-file sync: after every paired poll answer, a background task downloads into the skill
// cache the files of every offered skill that is not approved as offered, so that they are at hand
// when the person allows the skill, and keeps each skill's last download failure for the window.
// Beside it, the one skill-file request and the per-file routine that allowing a skill shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "base/result.hpp"
#include "state/state.hpp"

namespace orvanta::agent {

inline constexpr std::string_view kSkillFileTooLarge = "The file is larger than a skill's file may be.";

// One download: GET the file `id` of the link with the bearer secret and the skill-file time-out.
// Gives the bytes (at most 5 MiB), or the reason: the cloud-error sentence when no answer came,
// the answer's detail (or status sentence) for a status outside 200 to 299, or kSkillFileTooLarge.
async::Task<Result<std::string>> download_skill_file(Agent& agent, state::Link link, std::string secret,
                                                     std::string id);

// Makes sure the skill cache holds `file`: an entry whose content matches the id is kept, any
// other is downloaded again and replaced. Fails with "'{}' could not be downloaded: {}", the
// did-not-arrive sentence or "'{}' could not be kept: {}", each naming the file's listed path.
async::Task<Status<>> fetch_skill_file(Agent& agent, state::Link link, std::string secret,
                                       state::SyncedFile file);

// The files in the order the sync fetches them: the top-level "SKILL.md" first, the others in
// their listed order.
std::vector<state::SyncedFile> sync_order(const std::vector<state::SyncedFile>& files);

// One sync run over the offered skills of a fresh snapshot, for the link it was started for. Ends
// at once, removing the whole skill cache, when the link is gone or replaced after a fetch; else
// records each skill's outcome in the download outcomes and cleans the cache.
async::Task<void> sync_skill_files(AgentPtr agent, state::Link link, std::string secret);

// The task that start_skill_sync spawns (with the running flag set): runs the sync, then once more
// for as long as it was asked again meanwhile, and clears the running flag when it ends, in
// whatever way it ends.
async::Task<void> skill_sync_task(AgentPtr agent, state::Link link, std::string secret);

}  // namespace orvanta::agent
