// local_run of a trivial program: /bin/true copied into a temporary folder, offered as a program
// tool and approved, run through the dispatcher's local_run path; beside it, in the same run, the
// program runner alone and posix_spawn + waitpid of the same file.
//
//   local_run_bench [--runs N]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/agent.hpp"
#include "agent/dispatch.hpp"
#include "approvals/state_changes.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "programs/program_runner.hpp"
#include "secrets/memory_secret_store.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

#include "bench_support.hpp"

namespace orvanta {

using agent::Agent;
using agent::AgentConfig;
using agent::AgentPtr;
using agent::CallOutcome;
using agent::dispatch_call;
using agent::new_agent;
using approvals::approve_program;
using approvals::set_programs;
using programs::ProgramOutput;
using programs::run_program;
using programs::RunOutcome;
using programs::RunSpec;
using secrets::MemorySecretStore;
using state::State;
using state::update_state;

namespace {

using bench::Clock;
using bench::micros;
using bench::percentile;
using bench::run_task;
using json::Json;
using namespace std::chrono_literals;

[[noreturn]] void die(const std::string& why) { bench::die("local_run_bench", why); }

// Each run timed inside one coroutine, so no hop between threads is counted.
async::Task<std::vector<double>> time_local_runs(Agent& agent, std::size_t runs) {
  std::vector<double> times;
  for (std::size_t i = 0; i < runs; ++i) {
    // Named before the co_await: g++ 12 mishandles temporaries built inside a co_await expression.
    std::string op = "local_run";
    Json args = Json::object();
    args["name"] = "noop";
    const auto start = Clock::now();
    const CallOutcome outcome = co_await dispatch_call(agent, std::move(op), std::move(args));
    times.push_back(micros(Clock::now() - start));
    if (!outcome) die(outcome.error());
    if (outcome->at("exit_code") != 0) die(json::compact(*outcome));
  }
  co_return times;
}

async::Task<std::vector<double>> time_program_runs(std::string program, std::string folder,
                                                   std::size_t runs) {
  std::vector<double> times;
  for (std::size_t i = 0; i < runs; ++i) {
    RunSpec spec{60s, program, {}, folder};
    const auto start = Clock::now();
    const RunOutcome outcome = co_await run_program(std::move(spec));
    times.push_back(micros(Clock::now() - start));
    const auto* output = std::get_if<ProgramOutput>(&outcome);
    if (output == nullptr || output->exit_code != 0) die("run_program failed");
  }
  co_return times;
}

std::vector<double> time_spawns(const std::string& program, std::size_t runs) {
  std::vector<double> times;
  for (std::size_t i = 0; i < runs; ++i) {
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) die("posix_spawn failed");
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      die("waitpid failed");
    times.push_back(micros(Clock::now() - start));
  }
  return times;
}

void print_row(const char* what, const std::vector<double>& samples) {
  std::printf("  %-44s median %8.1f us   p90 %8.1f us   p99 %8.1f us   (n=%zu)\n", what,
              percentile(samples, 50), percentile(samples, 90), percentile(samples, 99), samples.size());
}

int run(std::size_t runs) {
  const testing::TempDir scratch;
  const std::string folder = scratch.str();
  const std::string program = folder + "/tools/true";
  std::filesystem::create_directories(folder + "/tools");
  std::filesystem::copy_file("/bin/true", program);

  async::Runtime runtime;
  AgentConfig config;
  config.state_dir = folder;
  config.home_dir = folder;
  config.search_path = "/usr/bin:/bin";
  config.secret_store = std::make_shared<MemorySecretStore>();
  AgentPtr agent = new_agent(config, runtime.executor(), runtime.blocking_executor());
  const Status<> approved = update_state(agent->store, [&](State& state) {
    set_programs(state, {Json{{"name", "noop"},
                              {"description", "Does nothing"},
                              {"command", program},
                              {"args", Json::array()}}});
    return approve_program(state, "noop", config.search_path);
  });
  if (!approved) die("the tool was not approved: " + approved.error());

  // Warm-up of each path, then the measured runs, the three kinds taking turns by blocks.
  run_task(agent->executor, time_local_runs(*agent, 10));
  run_task(agent->executor, time_program_runs(program, folder, 10));
  time_spawns(program, 10);
  std::vector<double> local, runner, spawned;
  const std::size_t block = std::max<std::size_t>(1, runs / 4);
  for (std::size_t done = 0; done < runs; done += block) {
    const std::size_t n = std::min(block, runs - done);
    for (double t : run_task(agent->executor, time_local_runs(*agent, n))) local.push_back(t);
    for (double t : run_task(agent->executor, time_program_runs(program, folder, n))) runner.push_back(t);
    for (double t : time_spawns(program, n)) spawned.push_back(t);
  }

  std::printf("local_run of a trivial program (%s, a copy of /bin/true), %zu runs each\n", program.c_str(),
              runs);
  print_row("dispatch_call(\"local_run\") (whole agent path)", local);
  print_row("run_program (the program runner alone)", runner);
  print_row("posix_spawn + waitpid", spawned);
  const double floor = percentile(spawned, 50);
  std::printf("Ratios of medians against posix_spawn + waitpid:\n");
  std::printf("  local_run   %.2fx  (+%.1f us per run)\n", percentile(local, 50) / floor,
              percentile(local, 50) - floor);
  std::printf("  run_program %.2fx  (+%.1f us per run)\n", percentile(runner, 50) / floor,
              percentile(runner, 50) - floor);

  agent.reset();
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  const std::optional<std::size_t> runs = orvanta::bench::runs_argument(argc, argv, 200, "local_run_bench");
  return runs ? orvanta::run(*runs) : 2;
}
