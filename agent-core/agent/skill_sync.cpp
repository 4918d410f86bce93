#include "agent/skill_sync.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "agent/cloud_api.hpp"
#include "approvals/state_changes.hpp"
#include "base/http.hpp"
#include "base/log.hpp"
#include "skills/skill_cache.hpp"
#include "skills/skill_listing.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using skills::cache_entry_matches;
using skills::cache_entry_present;
using skills::clean_skill_cache;
using skills::kSkillFileMaxBytes;
using skills::offered_skills;
using skills::remove_skill_cache;
using skills::same_skill_files;
using skills::SkillListing;
using skills::store_skill_file;
using state::ApprovedSkill;
using state::Link;
using state::share_state;
using state::State;
using state::SyncedFile;

namespace {

bool link_is_current(Agent& agent, const Link& link) {
  const std::shared_ptr<const State> shared_state = share_state(agent.store);
  const State& state = *shared_state;
  return state.link && state.link->id == link.id;
}

// The first approval of the listing's name exists and has the listing's files.
bool approved_as_offered(const State& state, const SkillListing& listing) {
  const auto approval = std::find_if(state.approved_skills.begin(), state.approved_skills.end(),
                                     [&](const ApprovedSkill& entry) { return entry.name == listing.name; });
  return approval != state.approved_skills.end() && same_skill_files(*approval, listing);
}

// Clears the running flag when the task ends in any way (an abort or a failure included), so
// that a later paired answer starts a new sync.
class SyncRunningFlag {
 public:
  explicit SyncRunningFlag(Agent& agent) : agent_(agent) {}
  SyncRunningFlag(const SyncRunningFlag&) = delete;
  SyncRunningFlag& operator=(const SyncRunningFlag&) = delete;
  ~SyncRunningFlag() {
    if (!armed_) return;
    const SharedGuard shared = agent_.shared.lock();
    shared->skill_sync_running = false;
  }

  // True (and the flag cleared) when the sync was asked again meanwhile; otherwise clears the
  // running flag and gives false.
  bool run_again(const SharedGuard& shared) {
    if (shared->skill_sync_again) {
      shared->skill_sync_again = false;
      return true;
    }
    shared->skill_sync_running = false;
    armed_ = false;
    return false;
  }

 private:
  Agent& agent_;
  bool armed_ = true;
};

}  // namespace

async::Task<Result<std::string>> download_skill_file(Agent& agent, Link link, std::string secret,
                                                     std::string id) {
  http::Request request =
      cloud_request("GET", link_url(link, "/skill-files/" + id), secret, std::nullopt,
                    agent.config.skill_file_timeout, static_cast<std::size_t>(kSkillFileMaxBytes));
  Result<http::Answer, http::Error> answer = co_await agent.client.open(std::move(request));
  if (!answer) co_return fail(cloud_error_text(answer.error()));
  // A refusal's body is read for its detail only: a long one is no skill file.
  if (!http::is_success(answer->status())) {
    std::string sentence = co_await read_error_detail(std::move(*answer));
    co_return fail(std::move(sentence));
  }
  Result<std::string, http::Error> bytes = co_await answer->read_body();
  if (!bytes) {
    if (bytes.error().kind == http::Error::Kind::TooLarge) co_return fail(std::string(kSkillFileTooLarge));
    co_return fail(cloud_error_text(bytes.error()));
  }
  co_return std::move(*bytes);
}

async::Task<Status<>> fetch_skill_file(Agent& agent, Link link, std::string secret, SyncedFile file) {
  const std::string cache_dir = skill_cache_dir(agent);
  if (cache_entry_matches(cache_dir, file.id)) co_return done;
  Result<std::string> bytes =
      co_await download_skill_file(agent, std::move(link), std::move(secret), file.id);
  if (!bytes) co_return fail("'" + file.path + "' could not be downloaded: " + bytes.error());
  co_return store_skill_file(cache_dir, file, *bytes);
}

std::vector<SyncedFile> sync_order(const std::vector<SyncedFile>& files) {
  std::vector<SyncedFile> ordered = files;
  std::stable_partition(ordered.begin(), ordered.end(),
                        [](const SyncedFile& file) { return file.path == "SKILL.md"; });
  return ordered;
}

async::Task<void> sync_skill_files(AgentPtr agent, Link link, std::string secret) {
  // Taken before the snapshot: whatever the allow command stores from here on, for offers this
  // snapshot may not hold yet, is spared by the clean-up at the end.
  const auto run_started = std::chrono::system_clock::now();
  const std::shared_ptr<const State> shared_state = share_state(agent->store);
  const State& state = *shared_state;
  if (!state.link || state.link->id != link.id) co_return;  // the offers of another link, or none
  const std::vector<SkillListing> listings = offered_skills(state.skills);
  const std::string cache_dir = skill_cache_dir(*agent);

  for (const SkillListing& listing : listings) {
    if (approved_as_offered(state, listing)) continue;
    std::optional<std::string> failure;
    for (const SyncedFile& file : sync_order(listing.files)) {
      if (cache_entry_present(cache_dir, file.id)) continue;
      const Status<> fetched = co_await fetch_skill_file(*agent, link, secret, file);
      if (!link_is_current(*agent, link)) {
        // Unpaired or paired anew meanwhile: nothing of this link's files may stay.
        static_cast<void>(remove_skill_cache(cache_dir));
        co_return;
      }
      if (!fetched) {
        log::warn(log::kAgent, "skill_not_stored",
                  {log::text("skill", listing.name), log::shown("error", fetched.error())});
        failure = fetched.error();
        break;
      }
    }
    const SharedGuard shared = agent->shared.lock();
    if (failure) {
      shared->download_errors[listing.name] = std::move(*failure);
    } else {
      shared->download_errors.erase(listing.name);
    }
  }

  std::set<std::string> listed_ids;
  for (const SkillListing& listing : listings) {
    for (const SyncedFile& file : listing.files) listed_ids.insert(file.id);
  }
  clean_skill_cache(cache_dir, listed_ids, run_started);
}

async::Task<void> skill_sync_task(AgentPtr agent, Link link, std::string secret) {
  SyncRunningFlag running(*agent);
  for (;;) {
    co_await sync_skill_files(agent, link, secret);
    const SharedGuard shared = agent->shared.lock();
    if (!running.run_again(shared)) co_return;
  }
}

}  // namespace orvanta::agent
