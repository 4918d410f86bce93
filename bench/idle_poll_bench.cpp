// Idle cost of the cloud link: an Agent paired with the stand-in cloud, its run loop running, the
// cloud holding each poll for the poll's whole wait. The cloud runs as its own program, so that
// getrusage(RUSAGE_SELF), taken around the idle period, counts only the agent's threads.
//
//   idle_poll_bench [--seconds S] [--wait W] [--cloud PATH]
//     S: the idle period (default 60), W: the poll's wait in seconds (default 20, the product's),
//     PATH: the stand-in-cloud program (default: the one built beside this benchmark).
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "state/state_store.hpp"

#include "bench_support.hpp"
#include "cloud_process.hpp"
#include "paired_agent.hpp"

namespace orvanta {

using agent::AgentConfig;
using agent::AgentPtr;
using state::snapshot_state;

namespace {

using bench::Clock;
using bench::micros;
using bench::percentile;
using json::Json;
using namespace std::chrono_literals;

[[noreturn]] void die(const std::string& why) { bench::die("idle_poll_bench", why); }

double cpu_millis() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::size_t thread_count() {
  std::size_t n = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
       it != std::filesystem::directory_iterator(); ++it) {
    ++n;
  }
  return n;
}

int run(int seconds, std::uint64_t wait, const std::string& cloud_program) {
  bench::CloudProcess cloud(cloud_program, "idle_poll_bench");
  httplib::Client control(cloud.base());
  const auto poll_count = [&]() -> std::int64_t {
    auto answer = control.Get("/control/requests");
    if (!answer || answer->status != 200) die("the cloud's request list could not be read");
    return Json::parse(answer->body)["counts"]["poll"].get<std::int64_t>();
  };

  async::Runtime runtime;
  AgentConfig config;
  config.poll_wait_secs = wait;  // every other timing is the product's own
  bench::PairedAgent paired(runtime, cloud.base(), config, "idle_poll_bench",
                            std::chrono::seconds(wait) + 30s);
  const AgentPtr& agent = paired.agent();
  std::this_thread::sleep_for(2s);  // the first paired answer's follow-ups settle

  const std::int64_t polls_before = poll_count();
  const double cpu_before = cpu_millis();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu_after = cpu_millis();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const std::int64_t polls = poll_count() - polls_before;
  const std::size_t threads = thread_count();
  const bool still_paired = snapshot_state(agent->store).link.has_value();

  const double cpu = cpu_after - cpu_before;
  std::printf("Idle link: agent paired with the stand-in cloud (separate process at %s)\n",
              cloud.base().c_str());
  std::printf(
      "  poll wait %llu s, idle period %.1f s, polls during it %lld, agent threads %zu, still paired: %s\n",
      static_cast<unsigned long long>(wait), elapsed, static_cast<long long>(polls), threads,
      still_paired ? "yes" : "NO");
  std::printf("  agent CPU (RUSAGE_SELF user+sys) over the period: %.2f ms", cpu);
  if (polls > 0) std::printf("  (%.3f ms per poll)", cpu / static_cast<double>(polls));
  std::printf("\n");
  const double per_minute = cpu * 60.0 / elapsed;
  std::printf("  scaled to 60 s: %.2f ms; goal < 50 ms: %s (%.2fx of the goal)\n", per_minute,
              per_minute < 50 ? "met" : "MISSED", per_minute / 50.0);

  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  int seconds = 60;
  std::uint64_t wait = 20;
  std::string cloud = STAND_IN_CLOUD_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (flag == "--seconds" && value > 0) {
      seconds = static_cast<int>(value);
    } else if (flag == "--wait" && value >= 0 && value <= 60) {
      wait = static_cast<std::uint64_t>(value);
    } else if (flag == "--cloud") {
      cloud = argv[i + 1];
    } else {
      std::fputs("usage: idle_poll_bench [--seconds S] [--wait W] [--cloud PATH]\n", stderr);
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fputs("usage: idle_poll_bench [--seconds S] [--wait W] [--cloud PATH]\n", stderr);
    return 2;
  }
  return orvanta::run(seconds, wait, cloud);
}
