#include "agent/screen_call.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "agent/call_gates.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "screen/screen_actions.hpp"
#include "screen/screenshot.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using screen::encode_screenshot;
using screen::parse_screen_action;
using screen::ScreenAction;
using screen::ScreenBackend;
using screen::ScreenCapture;
using screen::ScreenSize;
using screen::StopCheck;
using state::share_state;
using state::State;

namespace {

using json::Json;
using Clock = std::chrono::steady_clock;

// How often the switches are read again while a text is typed, and the slices of the settle wait.
constexpr std::chrono::milliseconds kSwitchReadEvery{10};
constexpr std::chrono::milliseconds kSettleSlice{20};

// What the blocking work asks while it types: the call's task clears `agent` when it ends (done or
// stopped), after which the work must not touch the Agent, and stops.
struct CallWatch {
  std::mutex mutex;  // held while the switches are read, and while the task lets go
  Agent* agent = nullptr;
  Clock::time_point last_read{};
  std::optional<std::string> stop_reason;
};

class LetGoOnExit {
 public:
  explicit LetGoOnExit(std::shared_ptr<CallWatch> watch) : watch_(std::move(watch)) {}
  ~LetGoOnExit() {
    std::lock_guard lock(watch_->mutex);
    watch_->agent = nullptr;
  }
  LetGoOnExit(const LetGoOnExit&) = delete;
  LetGoOnExit& operator=(const LetGoOnExit&) = delete;

 private:
  std::shared_ptr<CallWatch> watch_;
};

std::optional<std::string> switch_refusal(const State& state) {
  if (state.paused) return std::string(kPausedSentence);
  if (!state.screen_control) return std::string(kScreenOffSentence);
  return std::nullopt;
}

StopCheck stop_check(std::shared_ptr<CallWatch> watch) {
  return [watch = std::move(watch)]() -> std::optional<std::string> {
    std::lock_guard lock(watch->mutex);
    if (watch->agent == nullptr) return std::string("The screen call was stopped.");
    const Clock::time_point now = Clock::now();
    if (!watch->stop_reason && now - watch->last_read >= kSwitchReadEvery) {
      watch->last_read = now;
      watch->stop_reason = switch_refusal(*share_state(watch->agent->store));
    }
    return watch->stop_reason;
  };
}

// The screen turn, held by the blocking work until it ends; the lock is shared so that work which
// outlives its call (and the Agent) can still hand the turn on.
struct ScreenTurn {
  std::shared_ptr<async::AsyncLock> lock;
  async::AsyncLock::Guard guard;
};

// Sleeps `duration` in short slices; stops early with the stop's sentence.
std::optional<std::string> settle_unless_stopped(std::chrono::milliseconds duration, const StopCheck& stop) {
  const Clock::time_point end = Clock::now() + duration;
  for (;;) {
    if (std::optional<std::string> reason = stop()) return reason;
    const Clock::time_point now = Clock::now();
    if (now >= end) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(kSettleSlice, end - now));
  }
}

Result<Json> screenshot(ScreenBackend& backend) {
  ASSIGN_OR_RETURN(const ScreenCapture capture, backend.capture_screen());
  return encode_screenshot(capture);
}

}  // namespace

Result<Json> run_screen_call(const std::optional<Json>& args, ScreenBackend& backend,
                             std::chrono::milliseconds settle, const StopCheck& stop) {
  // Switches turned off while the call waited for its turn are honoured before anything is done.
  if (std::optional<std::string> reason = stop()) return fail(std::move(*reason));
  if (!args) return screenshot(backend);

  ASSIGN_OR_RETURN(const ScreenSize size, backend.screen_size());
  if (size.width == 0 || size.height == 0) {
    return fail("The screen has no size: the display may be off or disconnected.");
  }
  ASSIGN_OR_RETURN(const ScreenAction action, parse_screen_action(*args, size.width, size.height));
  TRY(backend.perform_input(action, stop));
  log::info(log::kAgent, "screen_action", {log::text("action", json::text_member(*args, "action"))});
  Json result = Json::object();
  result["done"] = screen::describe_screen_action(action);
  const auto skip = args->is_object() ? args->find("screenshot") : args->end();
  if (skip != args->end() && skip->is_boolean() && !skip->get<bool>()) return result;

  if (std::optional<std::string> reason = settle_unless_stopped(settle, stop))
    return fail(std::move(*reason));
  ASSIGN_OR_RETURN(const Json picture, screenshot(backend));
  for (const auto& [key, value] : picture.items()) result[key] = value;
  return result;
}

async::Task<Result<Json>> screen_call_gate(Agent& agent, std::optional<Json> args) {
  const std::shared_ptr<const State> shared_state = share_state(agent.store);
  const State& state = *shared_state;
  if (std::optional<std::string> refusal = switch_refusal(state)) co_return fail(std::move(*refusal));
  const std::shared_ptr<ScreenBackend> backend = agent.config.screen;
  if (!backend) co_return fail(std::string(kNoScreenSentence));

  auto watch = std::make_shared<CallWatch>();
  watch->agent = &agent;
  const LetGoOnExit let_go(watch);
  auto turn = std::make_shared<ScreenTurn>();
  turn->lock = agent.screen_lock;
  turn->guard = co_await turn->lock->lock();

  // Named before the co_await (see run_blocking).
  auto work = [args = std::move(args), backend, settle = agent.config.screen_settle, stop = stop_check(watch),
               turn = std::move(turn)]() mutable {
    Result<Json> outcome = run_screen_call(args, *backend, settle, stop);
    turn.reset();  // the next call's turn: this work is done with the screen
    return outcome;
  };
  Result<Result<Json>> finished = co_await async::run_blocking(agent.blocking, std::move(work));
  if (!finished) co_return fail("The screen could not be used: " + finished.error());
  co_return std::move(*finished);
}

}  // namespace orvanta::agent
