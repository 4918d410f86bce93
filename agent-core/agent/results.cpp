#include "agent/results.hpp"

#include <exception>
#include <utility>

#include "agent/call_gates.hpp"
#include "agent/jobs.hpp"
#include "base/http.hpp"
#include "base/log.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using state::Link;
using state::share_state;
using state::State;
using state::update_state;

namespace {

using json::Json;

bool delivered(long status) { return http::is_success(status) || status == 404; }

std::string fault_description(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const boost::system::system_error& error) {
    return error.code().message();  // what() would add the source location
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an unknown fault";
  }
}

// Takes the call's entry out of the call table when the task ends, however it ends, while the
// entry is still this task's own; an aborted task leaves the table alone (whoever aborted it has
// taken its entry out already).
class CallEntryRemoval {
 public:
  CallEntryRemoval(Agent& agent, std::string call_id, std::uint64_t token,
                   async::asio::cancellation_state cancellation)
      : agent_(agent), call_id_(std::move(call_id)), token_(token), cancellation_(std::move(cancellation)) {}
  CallEntryRemoval(const CallEntryRemoval&) = delete;
  CallEntryRemoval& operator=(const CallEntryRemoval&) = delete;
  ~CallEntryRemoval() {
    if (aborted()) return;
    const SharedGuard shared = agent_.shared.lock();
    const auto entry = shared->calls.find(call_id_);
    if (entry != shared->calls.end() && entry->second.token == token_) shared->calls.erase(entry);
  }

  bool aborted() const { return cancellation_.cancelled() != async::asio::cancellation_type::none; }

 private:
  Agent& agent_;
  const std::string call_id_;
  const std::uint64_t token_;
  const async::asio::cancellation_state cancellation_;
};

}  // namespace

std::string call_fault_sentence(std::string_view what) {
  return "Orvanta Agent ran into a fault of its own on that PC and stopped this call: " + std::string(what);
}

Json result_body(const Result<Json>& outcome) {
  Json body = Json::object();
  if (outcome) {
    body["ok"] = true;
    body["result"] = *outcome;
  } else {
    body["ok"] = false;
    body["error"] = outcome.error();
  }
  return body;
}

void start_call(const SharedGuard& shared, const AgentPtr& agent, Link link, std::string secret,
                CloudCall call, CallWork work) {
  const std::uint64_t token = ++shared->last_call_token;
  std::string id = call.id;
  async::TaskHandle task = async::spawn(
      agent->executor, run_call(agent, std::move(link), std::move(secret), std::move(call), token, work));
  shared->calls[std::move(id)] = CallEntry{std::move(task), token};
}

async::Task<void> run_call(AgentPtr agent, Link link, std::string secret, CloudCall call, std::uint64_t token,
                           CallWork work) {
  const CallEntryRemoval removal(*agent, call.id, token, co_await async::asio::this_coro::cancellation_state);
  CallOutcome outcome = fail(std::string());
  std::exception_ptr fault;
  try {
    outcome = co_await work(*agent, call.op, std::move(call.args));
  } catch (...) {
    fault = std::current_exception();
  }
  if (fault) {
    // The task's own abort ends it here, unanswered; any other fault is answered.
    if (removal.aborted()) std::rethrow_exception(fault);
    const std::string what = fault_description(fault);
    log::warn(log::kAgent, "call_failed",
              {log::text("call", call.id), log::text("op", call.op), log::shown("error", what)});
    outcome = fail(call_fault_sentence(what));
  }
  co_await post_result(*agent, std::move(link), std::move(secret), call.id, result_body(outcome));
}

async::Task<void> refuse_calls(AgentPtr agent, Link link, std::string secret,
                               std::vector<std::string> call_ids) {
  const Json body = result_body(fail(std::string(kTooManyCallsSentence)));
  for (const std::string& id : call_ids) {
    {
      const SharedGuard shared = agent->shared.lock();
      if (shared->cached_secret != secret) co_return;
    }
    co_await post_result(*agent, link, secret, id, body);
  }
}

async::Task<void> post_result(Agent& agent, Link link, std::string secret, std::string call_id, Json body) {
  const std::string url = link_url(link, "/calls/" + call_id + "/result");
  for (std::size_t attempt = 0; attempt < kResultAttempts; ++attempt) {
    http::Request request =
        cloud_request("POST", url, secret, body, agent.config.request_timeout, kSmallAnswerMaxBody);
    Result<http::Answer, http::Error> answer = co_await agent.client.open(std::move(request));
    std::string error;
    if (!answer) {
      error = cloud_error_text(answer.error());
    } else if (delivered(answer->status())) {
      answer->discard();  // delivered: what the cloud says besides does not matter
      co_return;
    } else {
      error = co_await read_error_detail(std::move(*answer));
    }
    log::warn(log::kAgent, "result_not_sent",
              {log::text("call", call_id), log::number("attempt", static_cast<std::int64_t>(attempt)),
               log::shown("error", error)});
    co_await async::sleep_for(agent.config.short_pause);
  }
}

async::Task<void> apply_paused(AgentPtr agent, bool paused) {
  update_state(agent->store, [&](State& state) { state.paused = paused; });
  if (paused) {
    stop_all_jobs(*agent->jobs);
    std::vector<std::string> drained;
    {
      const SharedGuard shared = agent->shared.lock();
      drained = drain_call_table(std::exchange(shared->calls, {}));
    }
    const std::shared_ptr<const State> shared_state = share_state(agent->store);
    const State& state = *shared_state;
    const Result<std::optional<std::string>> secret = cached_link_secret(*agent);
    if (state.link && secret && *secret) {
      const Json body = result_body(fail(std::string(kPausedSentence)));
      for (const std::string& id : drained) co_await post_result(*agent, *state.link, **secret, id, body);
    }
  }
  agent->wake.fire();
}

std::vector<std::string> drain_call_table(std::map<std::string, CallEntry> entries) {
  std::vector<std::string> ids;
  ids.reserve(entries.size());
  for (auto& [id, entry] : entries) {
    entry.task.abort();
    ids.push_back(id);
  }
  return ids;
}

}  // namespace orvanta::agent
