#include "agent/run_loop.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

#include "agent/cloud_api.hpp"
#include "agent/cloud_status.hpp"
#include "agent/poll_flight.hpp"
#include "agent/skill_sync.hpp"
#include "base/log.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using state::Link;
using state::share_state;
using state::State;

namespace {

using async::operator||;

LoopStep step(LoopStep::Kind kind) { return LoopStep{kind, 0, {}}; }

bool link_is_current(Agent& agent, const Link& link) {
  const std::shared_ptr<const State> shared_state = share_state(agent.store);
  const State& state = *shared_state;
  return state.link && state.link->id == link.id;
}

// The link secret is gone from the store: the pairing ends with a note, unless the link was
// replaced meanwhile. Holds the pairing lock, like every other ending of a pairing.
async::Task<LoopStep> forget_lost_secret(AgentPtr agent, Link link) {
  async::AsyncLock::Guard pairing = co_await agent->pairing_lock.lock();
  const bool forgot = forget_pairing_of(*agent, link.id, std::string(kSecretGoneNote));
  co_return step(forgot ? LoopStep::Kind::Unpaired : LoopStep::Kind::Wait);
}

// Steps 2 to 8 of a cycle: the poll for the current link, raced against the wake-up, and its
// answer applied. A wake-up sends the poll again at once with a fresh status; the poll it
// overtook is let go but still read (`let_go`), since the cloud may have handed it calls. So that
// no more than two polls are ever under way, a wake-up that comes while the poll let go at the
// one before is still under way waits for that poll to end before it polls again.
async::Task<LoopStep> poll_cycle(AgentPtr agent, std::unique_ptr<PollFlight>& let_go) {
  for (;;) {
    const std::shared_ptr<const State> shared_state = share_state(agent->store);
    const State& state = *shared_state;
    if (!state.link) co_return step(LoopStep::Kind::Wait);
    const Link link = *state.link;

    const Result<std::optional<std::string>> stored = cached_link_secret(*agent);
    if (!stored) {
      const SharedGuard shared = agent->shared.lock();
      shared->connected = false;
      co_return LoopStep{LoopStep::Kind::Failed, 0, stored.error()};
    }
    if (!*stored) co_return co_await forget_lost_secret(agent, link);
    const std::string secret = **stored;

    // The secret was read for this link; if the link was replaced meanwhile, the old secret may
    // have been cached over the new one: drop it so that the next read takes the new one.
    if (!link_is_current(*agent, link)) {
      const SharedGuard shared = agent->shared.lock();
      if (shared->cached_secret == secret) shared->cached_secret.reset();
      continue;
    }

    auto flight = std::make_unique<PollFlight>(agent, link, secret, cloud_status(*agent));
    const auto first = co_await (flight->answered() || agent->wake.wait());
    if (first.index() != 0) {
      // Woken: poll again with the new status. An answer that came just now is applied here.
      if (std::optional<PollAnswer> came = flight->let_go()) {
        apply_late_answer(agent, link, secret, std::move(*came));
      }
      if (let_go && !let_go->has_ended()) co_await let_go->ended();
      let_go = std::move(flight);
      continue;
    }

    if (!link_is_current(*agent, link)) co_return step(LoopStep::Kind::Wait);
    LoopStep done_step = co_await handle_poll_answer(agent, link, secret, flight->take());
    if (done_step.kind == LoopStep::Kind::Paired) start_skill_sync(agent, link, secret);
    co_return done_step;
  }
}

}  // namespace

std::chrono::milliseconds backoff_delay(const std::array<std::chrono::milliseconds, 4>& backoff,
                                        std::uint64_t failures) {
  return backoff[static_cast<std::size_t>(std::min<std::uint64_t>(failures, 3))];
}

void start_skill_sync(AgentPtr agent, Link link, std::string secret) {
  {
    const SharedGuard shared = agent->shared.lock();
    if (shared->skill_sync_running) {
      shared->skill_sync_again = true;
      return;
    }
    shared->skill_sync_running = true;
  }
  const async::Executor executor = agent->executor;
  async::spawn(executor, skill_sync_task(std::move(agent), std::move(link), std::move(secret)));
}

async::Task<void> run_loop(AgentPtr agent) {
  std::uint64_t failures = 0;
  std::unique_ptr<PollFlight> let_go;  // the poll overtaken at the last wake-up, while it lasts
  for (;;) {
    const async::Clock::time_point cycle_start = async::Clock::now();
    const LoopStep cycle = co_await poll_cycle(agent, let_go);
    const auto pace = [&] { return async::sleep_until(cycle_start + agent->config.short_pause); };
    switch (cycle.kind) {
      case LoopStep::Kind::Wait:
        failures = 0;
        co_await agent->wake.wait();
        break;
      case LoopStep::Kind::Pending:
        failures = 0;
        co_await pace();
        break;
      case LoopStep::Kind::Paired:
        failures = 0;
        if (cycle.calls == 0) co_await pace();
        break;
      case LoopStep::Kind::Refused:
      case LoopStep::Kind::Unpaired:
      case LoopStep::Kind::Expired: failures = 0; break;
      case LoopStep::Kind::Failed: {
        const std::chrono::milliseconds delay = backoff_delay(agent->config.poll_backoff, failures);
        ++failures;
        log::warn(log::kAgent, "poll_failed",
                  {log::shown("error", cycle.message),
                   log::number("failures", static_cast<std::int64_t>(failures))});
        co_await (async::sleep_for(delay) || agent->wake.wait());
        break;
      }
    }
  }
}

}  // namespace orvanta::agent
