#include "agent/poll_answers.hpp"

#include <map>
#include <set>
#include <utility>

#include "agent/jobs.hpp"
#include "agent/results.hpp"
#include "agent/waiting_tools.hpp"
#include "approvals/state_changes.hpp"
#include "base/clock.hpp"
#include "base/log.hpp"
#include "platform/host_fs.hpp"
#include "secrets/secret_store.hpp"
#include "skills/skill_cache.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using approvals::forget_link;
using approvals::set_programs;
using approvals::set_skills;
using state::Link;
using state::share_state;
using state::State;
using state::update_state;

namespace {

// Expiry moves of at most this many seconds leave state.json as it is.
constexpr std::uint64_t kExpiryDriftSecs = 5;

// The poll's secret is still the link secret in use. Forgetting the pairing clears it and a new
// pairing replaces it, so this tells whether the polled link is still the current one.
bool secret_is_current(const SharedGuard& shared, const std::string& secret) {
  return shared->cached_secret && *shared->cached_secret == secret;
}

bool link_is_current(Agent& agent, const Link& link) {
  const std::shared_ptr<const State> shared_state = share_state(agent.store);
  const State& state = *shared_state;
  return state.link && state.link->id == link.id;
}

LoopStep step(LoopStep::Kind kind) { return LoopStep{kind, 0, {}}; }

void remove_folder_tree(const std::string& folder) {
  if (Status<> removed = skills::remove_skill_cache(folder); !removed)
    log::warn(log::kAgent, "skills_not_removed", {log::shown("error", removed.error())});
}

// Everything of forget_pairing after the State's link is gone.
void forget_the_rest(Agent& agent, std::optional<std::string> note) {
  // The calls go first, and with them the secret in use, so that no call of this link starts
  // after this point (handle_poll_answer checks the secret before it starts one).
  {
    const SharedGuard shared = agent.shared.lock();
    drain_call_table(std::exchange(shared->calls, {}));
    shared->cached_secret.reset();
    shared->connected = false;
    shared->note = std::move(note);
    shared->waiting_keys.clear();
    shared->download_errors.clear();
  }
  stop_all_jobs(*agent.jobs);
  remove_folder_tree(skills_dir(agent));
  remove_folder_tree(skill_cache_dir(agent));
  if (Status<> deleted = agent.config.secret_store->delete_secret(); !deleted) {
    log::warn(log::kAgent, "secret_not_deleted", {log::shown("error", deleted.error())});
  }
  // A reader may have cached the secret again, or a download recorded its outcome, meanwhile.
  const SharedGuard shared = agent.shared.lock();
  shared->cached_secret.reset();
  shared->download_errors.clear();
}

LoopStep apply_failed(Agent& agent, const std::string& secret, const PollAnswer::Failed& failed) {
  const SharedGuard shared = agent.shared.lock();
  if (!secret_is_current(shared, secret)) return step(LoopStep::Kind::Wait);
  shared->connected = false;
  return LoopStep{LoopStep::Kind::Failed, 0, failed.message};
}

LoopStep apply_pending(Agent& agent, const Link& link, const std::string& secret,
                       const PollAnswer::Pending& pending) {
  const std::optional<std::uint64_t> expiry =
      pending.expires_in ? std::optional(expiry_time(unix_now(), *pending.expires_in)) : std::nullopt;
  const bool current = update_state(agent.store, [&](State& state) {
    if (!state.link || state.link->id != link.id) return false;
    if (!expiry) return true;
    const std::optional<std::uint64_t>& stored = state.link->expires_at;
    const std::uint64_t drift = !stored ? 0 : (*stored > *expiry ? *stored - *expiry : *expiry - *stored);
    if (!stored || drift > kExpiryDriftSecs) state.link->expires_at = expiry;
    return true;
  });
  const SharedGuard shared = agent.shared.lock();
  if (!current || !secret_is_current(shared, secret)) return step(LoopStep::Kind::Wait);
  shared->connected = true;
  return step(LoopStep::Kind::Pending);
}

// Takes the cancelled calls out of the call table and aborts their tasks; an id that is not
// there is ignored silently.
void cancel_calls(const SharedGuard& shared, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const auto entry = shared->calls.find(id);
    if (entry == shared->calls.end()) continue;
    log::info(log::kAgent, "call_cancelled", {log::text("call", id)});
    entry->second.task.abort();
    shared->calls.erase(entry);
  }
}

// Takes out and aborts the cancelled calls; gives whether an offer newly waits for the person.
bool apply_paired_in_memory(const SharedGuard& shared, const State& state, const PollAnswer::Paired& paired) {
  shared->connected = true;
  cancel_calls(shared, paired.cancelled);
  std::set<std::string> keys = waiting_tool_keys(state);
  bool newly_waiting = false;
  for (const std::string& key : keys) {
    if (!shared->waiting_keys.contains(key)) newly_waiting = true;
  }
  shared->waiting_keys = std::move(keys);
  return newly_waiting;
}

// Starts the answer's calls, each while the poll's secret is still the one in use, and answers
// the calls beyond the number the agent takes at once; gives the number of calls started. A call
// whose id still runs is ignored: the table keeps one task per id, and the cloud's cancellation,
// pausing and forgetting the pairing can always reach it.
std::size_t start_answer_calls(const AgentPtr& agent, const Link& link, const std::string& secret,
                               PollAnswer::Paired& paired) {
  std::size_t started = 0;
  for (CloudCall& call : paired.calls) {
    const SharedGuard shared = agent->shared.lock();
    if (!secret_is_current(shared, secret)) return started;
    const auto running = shared->calls.find(call.id);
    if (running != shared->calls.end() && !running->second.task.finished()) continue;
    start_call(shared, agent, link, secret, std::move(call));
    ++started;
  }
  if (!paired.calls_over_limit.empty()) {
    log::warn(log::kAgent, "too_many_calls",
              {log::number("taken", static_cast<std::int64_t>(paired.calls.size())),
               log::number("refused", static_cast<std::int64_t>(paired.calls_over_limit.size()))});
    async::spawn(agent->executor, refuse_calls(agent, link, secret, std::move(paired.calls_over_limit)));
  }
  return started;
}

LoopStep apply_paired(const AgentPtr& agent, const Link& link, const std::string& secret,
                      PollAnswer::Paired& paired) {
  std::optional<State> changed = update_state(agent->store, [&](State& state) -> std::optional<State> {
    if (!state.link || state.link->id != link.id) return std::nullopt;
    state.link->agent = paired.agent;
    state.link->code.reset();
    state.link->expires_at.reset();
    if (paired.programs) set_programs(state, *paired.programs);
    if (paired.skills) set_skills(state, *paired.skills);
    return state;
  });
  if (!changed) return step(LoopStep::Kind::Wait);

  bool newly_waiting = false;
  {
    const SharedGuard shared = agent->shared.lock();
    if (!secret_is_current(shared, secret)) return step(LoopStep::Kind::Wait);
    newly_waiting = apply_paired_in_memory(shared, *changed, paired);
  }
  if (newly_waiting) fire_show_window_hook(*agent);
  const std::size_t started = start_answer_calls(agent, link, secret, paired);
  return LoopStep{LoopStep::Kind::Paired, started, {}};
}

// Ends the pairing for a refusal, a 401 or a 410, holding the pairing lock; false when the link
// was no longer the current one.
async::Task<bool> end_pairing(AgentPtr agent, Link link, std::optional<std::string_view> event,
                              std::optional<std::string> note) {
  async::AsyncLock::Guard pairing = co_await agent->pairing_lock.lock();
  if (!link_is_current(*agent, link)) co_return false;
  if (event) log::info(log::kAgent, *event);
  co_return forget_pairing_of(*agent, link.id, std::move(note));
}

}  // namespace

async::Task<LoopStep> handle_poll_answer(AgentPtr agent, Link link, std::string secret, PollAnswer answer) {
  {
    const SharedGuard shared = agent->shared.lock();
    if (!secret_is_current(shared, secret)) co_return step(LoopStep::Kind::Wait);
  }
  if (auto* failed = answer.get<PollAnswer::Failed>()) co_return apply_failed(*agent, secret, *failed);
  if (auto* pending = answer.get<PollAnswer::Pending>())
    co_return apply_pending(*agent, link, secret, *pending);
  if (auto* paired = answer.get<PollAnswer::Paired>()) co_return apply_paired(agent, link, secret, *paired);
  if (auto* refused = answer.get<PollAnswer::Refused>()) {
    if (!co_await end_pairing(agent, link, std::nullopt, std::nullopt)) co_return step(LoopStep::Kind::Wait);
    const SharedGuard shared = agent->shared.lock();
    shared->refusal_message = refused->message;
    co_return step(LoopStep::Kind::Refused);
  }
  if (answer.is<PollAnswer::Unpaired>()) {
    const bool ended =
        co_await end_pairing(agent, link, "unpaired_by_cloud", std::string(kUnpairedByCloudNote));
    co_return step(ended ? LoopStep::Kind::Unpaired : LoopStep::Kind::Wait);
  }
  const bool ended = co_await end_pairing(agent, link, std::nullopt, std::string(kCodeRanOutNote));
  co_return step(ended ? LoopStep::Kind::Expired : LoopStep::Kind::Wait);
}

void apply_late_answer(const AgentPtr& agent, const Link& link, const std::string& secret,
                       PollAnswer answer) {
  PollAnswer::Paired* paired = answer.get<PollAnswer::Paired>();
  if (paired == nullptr || !link_is_current(*agent, link)) return;
  {
    const SharedGuard shared = agent->shared.lock();
    if (!secret_is_current(shared, secret)) return;
    cancel_calls(shared, paired->cancelled);
  }
  start_answer_calls(agent, link, secret, *paired);
}

void forget_pairing(Agent& agent, std::optional<std::string> note) {
  update_state(agent.store, [](State& state) { forget_link(state); });
  forget_the_rest(agent, std::move(note));
}

bool forget_pairing_of(Agent& agent, std::string_view link_id, std::optional<std::string> note) {
  const bool forgot = update_state(agent.store, [&](State& state) {
    if (!state.link || state.link->id != link_id) return false;
    forget_link(state);
    return true;
  });
  if (forgot) forget_the_rest(agent, std::move(note));
  return forgot;
}

}  // namespace orvanta::agent
