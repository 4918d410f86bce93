#include "agent/poll_flight.hpp"

#include <mutex>
#include <utility>

#include "agent/cloud_api.hpp"
#include "agent/poll_answers.hpp"

namespace orvanta::agent {

using state::Link;

struct PollFlight::Shared {
  explicit Shared(const async::Executor& executor) : answered(executor, 1), ended(executor) {}

  std::mutex mutex;  // guards the two members below; never held across a wait
  bool let_go = false;
  std::optional<PollAnswer> answer;
  // Signalled once the answer is in `answer` for the loop to take.
  async::asio::experimental::concurrent_channel<void(boost::system::error_code)> answered;
  async::WakeUp ended;  // fired once, when the poll's task has ended in whatever way
};

namespace {

// Fires the flight's `ended` when the poll's task goes, also when it is aborted before it ran:
// it is a parameter of the task, so it lives exactly as long as the task's frame.
class EndSignal {
 public:
  explicit EndSignal(std::shared_ptr<PollFlight::Shared> shared) : shared_(std::move(shared)) {}
  EndSignal(EndSignal&& other) noexcept = default;
  EndSignal(const EndSignal&) = delete;
  EndSignal& operator=(const EndSignal&) = delete;
  EndSignal& operator=(EndSignal&&) = delete;
  ~EndSignal() {
    if (shared_) shared_->ended.fire();
  }

 private:
  std::shared_ptr<PollFlight::Shared> shared_;
};

// Hands the answer to the loop while it still waits; true when it did.
bool hand_to_loop(PollFlight::Shared& shared, PollAnswer& answer) {
  std::lock_guard lock(shared.mutex);
  if (shared.let_go) return false;
  shared.answer.emplace(std::move(answer));
  (void)shared.answered.try_send(boost::system::error_code{});
  return true;
}

async::Task<void> fly(AgentPtr agent, Link link, std::string secret, json::Json status,
                      std::shared_ptr<PollFlight::Shared> shared, EndSignal /*signal*/) {
  const std::uint64_t wait_secs = agent->config.poll_wait_secs;
  const auto timeout = std::chrono::milliseconds(std::chrono::seconds(wait_secs)) + agent->config.poll_slack;
  PollAnswer answer = co_await poll_link(agent->client, link, secret, std::move(status), wait_secs, timeout);
  if (hand_to_loop(*shared, answer)) co_return;
  apply_late_answer(agent, link, secret, std::move(answer));
}

}  // namespace

PollFlight::PollFlight(const AgentPtr& agent, const Link& link, const std::string& secret, json::Json status)
    : shared_(std::make_shared<Shared>(agent->executor)) {
  task_ =
      async::spawn(agent->executor, fly(agent, link, secret, std::move(status), shared_, EndSignal(shared_)));
}

PollFlight::~PollFlight() { task_.abort(); }

async::Task<void> PollFlight::answered() {
  std::shared_ptr<Shared> shared = shared_;
  co_await shared->answered.async_receive(async::asio::use_awaitable);
}

PollAnswer PollFlight::take() {
  std::lock_guard lock(shared_->mutex);
  PollAnswer answer = std::move(*shared_->answer);
  shared_->answer.reset();
  return answer;
}

std::optional<PollAnswer> PollFlight::let_go() {
  std::lock_guard lock(shared_->mutex);
  shared_->let_go = true;
  return std::exchange(shared_->answer, std::nullopt);
}

bool PollFlight::has_ended() const { return task_.finished(); }

async::Task<void> PollFlight::ended() {
  std::shared_ptr<Shared> shared = shared_;
  co_await shared->ended.wait();
}

}  // namespace orvanta::agent
