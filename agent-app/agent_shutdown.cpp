#include "agent_shutdown.hpp"

#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/jobs.hpp"
#include "agent/results.hpp"
#include "log_setup.hpp"

namespace orvanta::shell {

using agent::Agent;
using agent::drain_call_table;
using agent::JobTable;
using agent::list_jobs;
using agent::stop_all_jobs;

namespace {

bool any_job_running(JobTable& jobs) {
  for (const json::Json& view : list_jobs(jobs)) {
    if (view.value("status", "") == "running") return true;
  }
  return false;
}

}  // namespace

bool stop_agent_work(Agent& agent, std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  stop_all_jobs(*agent.jobs);
  std::map<std::string, agent::CallEntry> calls;
  {
    const agent::SharedGuard shared = agent.shared.lock();
    calls.swap(shared->calls);
  }
  std::vector<async::TaskHandle> running;
  for (const auto& entry : calls) running.push_back(entry.second.task);
  drain_call_table(std::move(calls));

  for (;;) {
    bool busy = any_job_running(*agent.jobs);
    for (const async::TaskHandle& call : running) busy = busy || !call.finished();
    if (!busy) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void quit_program(Agent& agent) {
  stop_agent_work(agent, std::chrono::seconds(5));
  flush_log();
  // The runtime's workers, the HTTP client and the wake listener are still running: the process
  // ends here without unwinding them, as the event loop's own exit would.
  ::_exit(0);
}

}  // namespace orvanta::shell
