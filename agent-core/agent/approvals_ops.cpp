#include "agent/approvals_ops.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "agent/skill_sync.hpp"
#include "agent/state_lookups.hpp"
#include "agent/waiting_tools.hpp"
#include "approvals/state_changes.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/file.hpp"
#include "platform/folder_listing.hpp"
#include "platform/host_fs.hpp"
#include "skills/skill_cache.hpp"
#include "skills/skill_md.hpp"
#include "skills/skill_placement.hpp"
#include "skills/skill_scripts.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using approvals::approve_program;
using approvals::approve_skill;
using approvals::record_placed_skill;
using approvals::remove_approved_program;
using approvals::remove_approved_skill;
using skills::is_skill_name;
using skills::is_skill_relative_path;
using skills::parse_skill_md;
using skills::place_skill_files;
using skills::read_cache_entry;
using skills::remove_skill_cache;
using skills::resolve_script_program;
using skills::script_program_paths;
using skills::skill_file_by_path;
using skills::SkillDoc;
using skills::SkillListing;
using skills::SkillScript;
using skills::split_command_line;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::Link;
using state::PlacedSkill;
using state::share_state;
using state::State;
using state::SyncedFile;
using state::update_state;

namespace {

constexpr std::string_view kNotPaired = "This PC is not paired.";

std::string changed_meanwhile(std::string_view name) {
  return text::in_quotes(name) + " changed in Orvanta meanwhile. Look at it again, then allow it.";
}

// After a revocation: the revoked offer now waits, and is known as waiting before the next poll
// answer is compared with the stored keys, so it does not bring the window forward.
void store_waiting_keys(Agent& agent) {
  std::set<std::string> keys = waiting_tool_keys(*share_state(agent.store));
  agent.shared.lock()->waiting_keys = std::move(keys);
}

// What the State's link was when a recording change ran.
enum class LinkSeen { Same, Gone, Other };

// The link this run allowed the skill for is gone. The unpairing removed the skill folders and the
// cache before or while this run wrote them, so whatever it placed goes now: the skill's folder,
// the folder of skills when nothing else is in it, and without any link the skill cache too.
// Nothing else can place a skill meanwhile (the skill lock is held).
void remove_after_lost_link(Agent& agent, std::string_view name, bool placed) {
  if (placed && is_skill_name(name)) {  // the name keeps the folder inside "skills"
    const std::string skill_folder = platform::join_path(skills_dir(agent), name);
    static_cast<void>(remove_skill_cache(skill_folder));  // a folder tree removed without entering links
    static_cast<void>(platform::remove_folder(skills_dir(agent)));  // only when empty
  }
  if (!share_state(agent.store)->link) static_cast<void>(remove_skill_cache(skill_cache_dir(agent)));
}

Failure<std::string> lost_link(Agent& agent, std::string_view name, bool placed, LinkSeen seen) {
  remove_after_lost_link(agent, name, placed);
  return fail(seen == LinkSeen::Gone ? std::string(kNotPaired) : changed_meanwhile(name));
}

// The approval record of one script whose program was found.
ApprovedScript approved_script(const SkillScript& script, std::string word, std::string program) {
  const bool in_folder = word.find('/') != std::string::npos;
  return ApprovedScript{script.name, script.command, script.description, std::move(program), in_folder};
}

// The first word of a command, or the empty text when it cannot be split or has none.
std::string first_word(std::string_view command) {
  std::optional<std::vector<std::string>> words = split_command_line(command);
  if (!words || words->empty()) return {};
  return std::move(words->front());
}

// Steps 6 to 9 of allowing: the cached SKILL.md of the listing, read and parsed, naming the skill.
Result<SkillDoc> read_skill_md(const Agent& agent, const SkillListing& listing) {
  const std::optional<SyncedFile> skill_md = skill_file_by_path(listing, "SKILL.md");
  if (!skill_md) return fail("The skill " + text::in_quotes(listing.name) + " has no SKILL.md.");
  const Result<std::string> bytes = read_cache_entry(skill_cache_dir(agent), skill_md->id);
  if (!bytes) return fail("Its SKILL.md could not be read: " + bytes.error());
  Result<SkillDoc> doc = parse_skill_md(text::decode_utf8_lossy(*bytes), listing.name);
  if (!doc) return doc;
  if (doc->name != listing.name) {
    return fail("Its SKILL.md is named " + text::in_quotes(doc->name) + ", but the skill " +
                text::in_quotes(listing.name) + ": make them the same in Orvanta.");
  }
  return doc;
}

// The files the last placement of the skill put in its folder, as state.json records them. Only
// paths that keep to the skill-file path rule are ever looked at, so a hand-edited state.json
// cannot make a placement delete anything outside the skill's folder.
std::vector<SyncedFile> previous_files(const State& state, std::string_view name) {
  std::vector<SyncedFile> files = find_skill_files(state, name);
  std::erase_if(files, [](const SyncedFile& file) { return !is_skill_relative_path(file.path); });
  return files;
}

}  // namespace

Status<> allow_program(Agent& agent, std::string_view name) {
  Status<> approved = update_state(
      agent.store, [&](State& state) { return approve_program(state, name, agent.config.search_path); });
  if (!approved) return approved;
  log::info(log::kAgent, "program_allowed", {log::text("program", name)});
  agent.wake.fire();
  return done;
}

void revoke_program(Agent& agent, std::string_view name) {
  update_state(agent.store, [&](State& state) { remove_approved_program(state, name); });
  store_waiting_keys(agent);
  agent.wake.fire();
}

void revoke_skill(Agent& agent, std::string_view name) {
  update_state(agent.store, [&](State& state) { remove_approved_skill(state, name); });
  store_waiting_keys(agent);
  agent.wake.fire();
}

async::Task<Status<>> allow_skill(AgentPtr agent, std::string name) {
  const async::AsyncLock::Guard skill_lock = co_await agent->skill_lock.lock();

  const std::shared_ptr<const State> shared_state = share_state(agent->store);
  const State& state = *shared_state;
  const std::optional<SkillListing> listing = find_skill(state, name);
  if (!listing) co_return fail("There is no skill " + text::in_quotes(name) + " to allow.");
  if (!state.link || !state.link->agent) co_return fail(std::string(kNotPaired));
  const Link link = *state.link;
  CO_ASSIGN_OR_RETURN(const std::optional<std::string> secret, cached_link_secret(*agent));
  if (!secret) co_return fail(std::string(kNotPaired));

  for (const SyncedFile& file : listing->files) {
    Status<> fetched = co_await fetch_skill_file(*agent, link, *secret, file);
    if (!fetched) co_return fetched;
  }

  CO_ASSIGN_OR_RETURN(SkillDoc doc, read_skill_md(*agent, *listing));

  const std::string folder = platform::join_path(skills_dir(*agent), name);
  // The offer as it stands now, for the link it was downloaded for: an unpairing took the offers
  // with it, a pairing anew brought its own.
  const std::shared_ptr<const State> shared_again = share_state(agent->store);
  const State& again = *shared_again;
  if (!again.link || again.link->id != link.id) {
    remove_after_lost_link(*agent, name, false);
    co_return fail(changed_meanwhile(name));
  }
  if (!skill_listing_eq(find_skill(again, name), *listing)) co_return fail(changed_meanwhile(name));

  Status<> placed = place_skill_files(folder, skill_cache_dir(*agent), listing->files,
                                      previous_files(state, name), script_program_paths(doc.scripts));
  if (!placed) co_return placed;

  std::vector<ApprovedScript> scripts;
  scripts.reserve(doc.scripts.size());
  for (const SkillScript& script : doc.scripts) {
    std::string word = first_word(script.command);
    Result<std::string> program = resolve_script_program(folder, word, agent->config.search_path);
    if (!program) {
      Status<> recorded =
          record_allowed_skill(*agent, link.id, ApprovedSkill{name, listing->files, {}}, false);
      if (!recorded) co_return recorded;
      agent->wake.fire();
      co_return fail("Script " + text::in_quotes(script.name) + ": " + program.error());
    }
    scripts.push_back(approved_script(script, std::move(word), std::move(*program)));
  }

  Status<> recorded =
      record_allowed_skill(*agent, link.id, ApprovedSkill{name, listing->files, std::move(scripts)}, true);
  if (!recorded) co_return recorded;
  log::info(log::kAgent, "skill_allowed", {log::text("skill", name)});
  agent->wake.fire();
  co_return done;
}

Status<> record_allowed_skill(Agent& agent, std::string_view link_id, const ApprovedSkill& skill,
                              bool approve) {
  const LinkSeen seen = update_state(agent.store, [&](State& state) {
    if (!state.link) return LinkSeen::Gone;
    if (state.link->id != link_id) return LinkSeen::Other;
    if (approve) {
      approve_skill(state, skill);
    } else {
      record_placed_skill(state, skill.name, skill.files);
    }
    return LinkSeen::Same;
  });
  if (seen == LinkSeen::Same) return done;
  return lost_link(agent, skill.name, true, seen);
}

Result<std::string> ensure_skill_folder(Agent& agent, std::string_view name) {
  const std::shared_ptr<const State> shared_state = share_state(agent.store);
  const State& state = *shared_state;
  const bool placed = std::any_of(state.placed_skills.begin(), state.placed_skills.end(),
                                  [&](const PlacedSkill& skill) { return skill.name == name; });
  if (!is_skill_name(name) || !(placed || find_skill(state, name))) {
    return fail("There is no skill " + text::in_quotes(name) + " here.");
  }
  std::string folder = platform::join_path(skills_dir(agent), name);
  if (Status<> made = platform::create_folders(folder); !made)
    return fail("The skill's folder could not be made: " + made.error());
  return folder;
}

bool skill_listing_eq(const std::optional<SkillListing>& now, const SkillListing& earlier) {
  if (!now || now->name != earlier.name || now->files.size() != earlier.files.size()) return false;
  return std::equal(now->files.begin(), now->files.end(), earlier.files.begin(),
                    [](const SyncedFile& a, const SyncedFile& b) {
                      return a.size == b.size && a.path == b.path && a.id == b.id;
                    });
}

}  // namespace orvanta::agent
