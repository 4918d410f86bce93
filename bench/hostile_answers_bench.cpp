// Memory under hostile poll answers: a paired Agent with its run loop against the stand-in cloud
// (a separate process, so that the resident memory read here is the agent's alone). Rounds of
// two kinds alternate, a warm-up first: a clean round queues a ping and waits for its result; a
// hostile round queues a ping, and the poll after the one that hands it out is answered with a
// 16 MiB paired answer whose calls are all `{}` (millions of small values). The figures: the
// resident memory at its peak in each kind of round, sampled every 5 ms, and the ping's round
// trip in each kind; the clean rounds are the floor. Last, for scale, the same 16 MiB body read
// by the decoder and by the document parser in this process: time and memory held.
//
//   hostile_answers_bench [--rounds N] [--cloud PATH]
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/agent.hpp"
#include "agent/cloud_answers.hpp"
#include "agent/cloud_api.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "base/log.hpp"

#include "bench_support.hpp"
#include "cloud_control.hpp"
#include "cloud_process.hpp"
#include "paired_agent.hpp"

namespace orvanta {

using agent::AgentConfig;
using agent::kPollAnswerMaxBody;
using state::Link;

namespace {

using bench::Clock;
using bench::percentile;
using json::Json;
using namespace std::chrono_literals;

constexpr const char* kName = "hostile_answers_bench";
constexpr double kGoalMegabytes = 300;

[[noreturn]] void die(const std::string& why) { bench::die(kName, why); }

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// This process's resident memory, from /proc/self/statm.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Samples the resident memory every 5 ms; peak() gives the highest since the last reset().
class MemorySampler {
 public:
  MemorySampler() : thread_([this] { run(); }) {}
  ~MemorySampler() {
    stop_ = true;
    thread_.join();
  }
  MemorySampler(const MemorySampler&) = delete;
  MemorySampler& operator=(const MemorySampler&) = delete;
  void reset() { peak_ = resident_bytes(); }
  std::size_t peak() const { return peak_; }

 private:
  void run() {
    while (!stop_) {
      const std::size_t now = resident_bytes();
      std::size_t seen = peak_;
      while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> peak_{0};
  std::thread thread_;
};

// A paired answer of exactly `size` bytes whose calls are all `{}`, as the cloud's fault sends.
std::string empty_objects_answer(std::size_t size) {
  const std::string head = R"({"state":"paired","calls":[{})";
  std::string body = head;
  body.reserve(size);
  while (body.size() + 3 + 2 <= size) body += ",{}";
  body.append(size - 2 - body.size(), ' ');
  return body + "]}";
}

// Heap bytes in use, as the allocator counts them.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

int run(int rounds, const std::string& cloud_program) {
  if (std::getenv("LINKBENCH_LOG")) log::set_sink(log::standard_error_sink());
  bench::CloudProcess cloud(cloud_program, kName);
  bench::CloudControl control(cloud.base(), kName);

  async::Runtime runtime;
  bench::PairedAgent paired(runtime, cloud.base(), AgentConfig{}, kName, 30s);
  const Link& link = paired.link();

  MemorySampler sampler;
  std::size_t call_number = 0;
  // One round: a ping queued at the cloud, handed out by the held poll; in a hostile round the
  // poll sent right after it is answered with the hostile body. Ends once the ping's result is
  // at the cloud and the loop is back at a held poll; gives the round's peak memory and the
  // ping's round trip in milliseconds.
  const auto round = [&](bool hostile) {
    sampler.reset();
    const std::int64_t polls_before = control.polls();
    if (hostile) {
      control.post("/control/faults",
                   Json{{"endpoint", "poll"}, {"kind", "empty-objects"}, {"size", kPollAnswerMaxBody}});
    }
    const std::string id = "ping-" + std::to_string(call_number++);
    const auto queued = Clock::now();
    control.post("/control/links/" + link.id + "/calls", Json{{"id", id}, {"op", "ping"}});
    const Json results = control.get("/control/results/" + id + "?count=1&timeout_ms=30000");
    const double trip = std::chrono::duration<double, std::milli>(Clock::now() - queued).count();
    if (results.empty() || results[0]["ok"] != true) die("the ping " + id + " was not answered");
    // The loop polls again at once after the ping's answer; in a hostile round that poll gets the
    // hostile answer, and the loop paces and polls once more.
    const std::int64_t wanted = polls_before + (hostile ? 2 : 1);
    while (control.polls() < wanted) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    if (std::getenv("LINKBENCH_LOG"))
      std::fprintf(stderr, "round %s: polls %lld -> %lld, peak %.1f MB\n", hostile ? "hostile" : "clean",
                   static_cast<long long>(polls_before), static_cast<long long>(control.polls()),
                   megabytes(sampler.peak()));
    return std::pair(sampler.peak(), trip);
  };

  for (int i = 0; i < 3; ++i) {
    round(false);
    round(true);
  }
  std::vector<double> clean_peaks, hostile_peaks, clean_trips, hostile_trips;
  for (int i = 0; i < rounds; ++i) {
    const auto [clean_peak, clean_trip] = round(false);
    clean_peaks.push_back(megabytes(clean_peak));
    clean_trips.push_back(clean_trip);
    const auto [hostile_peak, hostile_trip] = round(true);
    hostile_peaks.push_back(megabytes(hostile_peak));
    hostile_trips.push_back(hostile_trip);
  }
  const double resident_after = megabytes(resident_bytes());
  paired.stop();

  // For scale: the hostile body read in this process by the decoder and by the document parser.
  const std::string body = empty_objects_answer(kPollAnswerMaxBody);
  std::vector<double> decode_ms, parse_ms;
  std::size_t decode_held = 0;
  std::size_t parse_held = 0;
  for (int i = 0; i < 5; ++i) {
    malloc_trim(0);
    std::size_t before = heap_in_use();
    auto start = Clock::now();
    {
      const agent::PollAnswer answer = agent::decode_poll_body(body);
      decode_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      decode_held = std::max(decode_held, heap_in_use() - std::min(before, heap_in_use()));
      if (!answer.is<agent::PollAnswer::Paired>()) die("the decoder refused the body");
    }
    before = heap_in_use();
    start = Clock::now();
    {
      const Result<Json> document = json::parse(body);
      parse_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      parse_held = std::max(parse_held, heap_in_use() - std::min(before, heap_in_use()));
      if (!document) die("the parser refused the body");
    }
  }

  const double hostile_max = *std::max_element(hostile_peaks.begin(), hostile_peaks.end());
  std::printf("Hostile poll answers: %d rounds of each kind, alternating (stand-in cloud at %s)\n", rounds,
              cloud.base().c_str());
  std::printf("  hostile answer: %zu bytes of {\"state\":\"paired\",\"calls\":[{},{},...]}\n",
              static_cast<std::size_t>(kPollAnswerMaxBody));
  std::printf(
      "  resident memory, peak per round: hostile median %.1f MB, max %.1f MB; floor (clean) median "
      "%.1f MB, max %.1f MB; after all rounds %.1f MB\n",
      percentile(hostile_peaks, 50), hostile_max, percentile(clean_peaks, 50),
      *std::max_element(clean_peaks.begin(), clean_peaks.end()), resident_after);
  std::printf("  hostile peak / clean peak (medians) = %.2fx; goal: hostile max < %.0f MB: %s\n",
              percentile(hostile_peaks, 50) / percentile(clean_peaks, 50), kGoalMegabytes,
              hostile_max < kGoalMegabytes ? "met" : "MISSED");
  std::printf(
      "  ping round trip: hostile rounds median %.1f ms (max %.1f); clean rounds median %.1f ms; "
      "ratio %.2fx; every ping answered\n",
      percentile(hostile_trips, 50), *std::max_element(hostile_trips.begin(), hostile_trips.end()),
      percentile(clean_trips, 50), percentile(hostile_trips, 50) / percentile(clean_trips, 50));
  std::printf(
      "  the body in this process: decoder median %.1f ms, holding %.1f MB afterwards; document parser "
      "median %.1f ms, holding %.1f MB (parser / decoder time: %.2fx)\n",
      percentile(decode_ms, 50), megabytes(decode_held), percentile(parse_ms, 50), megabytes(parse_held),
      percentile(parse_ms, 50) / percentile(decode_ms, 50));

  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  int rounds = 50;
  std::string cloud = STAND_IN_CLOUD_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--rounds" && std::atoi(argv[i + 1]) > 0) {
      rounds = std::atoi(argv[i + 1]);
    } else if (flag == "--cloud") {
      cloud = argv[i + 1];
    } else {
      std::fputs("usage: hostile_answers_bench [--rounds N] [--cloud PATH]\n", stderr);
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fputs("usage: hostile_answers_bench [--rounds N] [--cloud PATH]\n", stderr);
    return 2;
  }
  return orvanta::run(rounds, cloud);
}
