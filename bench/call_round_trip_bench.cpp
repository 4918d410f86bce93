// Call round trip on loopback: a paired Agent with its run loop against the in-process stand-in
// cloud. A `ping` call is queued at the cloud (the held poll answers with it) and timed until its
// result has arrived at the cloud; then one answer carrying many calls is timed until every result
// has arrived. Beside it, in the same run and against the same server, the floor: bare requests of
// the same sizes sent with the project's HTTP client (and with httplib's client for comparison).
//
//   call_round_trip_bench [--calls N] [--batches B]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/agent.hpp"
#include "agent/cloud_api.hpp"
#include "agent/cloud_status.hpp"
#include "agent/pairing.hpp"
#include "agent/results.hpp"
#include "agent/run_loop.hpp"
#include "base/async.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "secrets/memory_secret_store.hpp"
#include "stand_in_cloud.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

#include "bench_support.hpp"

namespace orvanta {

using agent::AgentConfig;
using agent::AgentPtr;
using agent::cloud_status;
using agent::kAgentLinksPath;
using agent::new_agent;
using agent::result_body;
using agent::run_loop;
using agent::start_pairing;
using secrets::MemorySecretStore;
using state::Link;
using state::snapshot_state;

namespace {

using bench::Clock;
using bench::micros;
using bench::percentile;
using bench::run_task;
using json::Json;
using namespace std::chrono_literals;

[[noreturn]] void die(const std::string& why) { bench::die("call_round_trip_bench", why); }

double median(std::vector<double> samples) { return percentile(std::move(samples), 50); }

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A call id "<prefix><n>" (appended, not concatenated: g++ 12 warns falsely about `"x" + text`).
std::string call_id(std::string prefix, std::size_t n) {
  prefix.append(std::to_string(n));
  return prefix;
}
std::string call_id(std::string prefix, std::size_t round, std::size_t n) {
  prefix.append(std::to_string(round)).append("-").append(std::to_string(n));
  return prefix;
}

http::Request bare_post(const std::string& url, const std::string& secret, const std::string& body) {
  http::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Authorization", "Bearer " + secret}, {"Content-Type", "application/json"}};
  request.body = body;
  request.timeout = 10s;
  request.sensitive = true;
  return request;
}

// Sends `count` requests one after another; gives each one's time in microseconds.
async::Task<std::vector<double>> timed_sequence(http::Client& client, std::vector<http::Request> requests) {
  std::vector<double> times;
  for (http::Request& request : requests) {
    const auto start = Clock::now();
    auto response = co_await client.send(std::move(request));
    times.push_back(micros(Clock::now() - start));
    if (!response || response->status != 200) die("a bare request failed");
  }
  co_return times;
}

async::Task<bool> send_one(http::Client& client, http::Request request) {
  auto response = co_await client.send(std::move(request));
  co_return response && response->status == 200;
}

void print_row(const char* what, const std::vector<double>& samples) {
  std::printf("  %-52s p10 %8.1f us   p50 %8.1f us   p99 %8.1f us   (n=%zu)\n", what, percentile(samples, 10),
              percentile(samples, 50), percentile(samples, 99), samples.size());
}

int run(std::size_t calls, std::size_t batches) {
  if (std::getenv("LINKBENCH_LOG")) log::set_sink(log::standard_error_sink());
  tools::StandInCloud cloud;
  const std::optional<std::string> base = cloud.start();
  if (!base) die("the stand-in cloud could not start");

  const testing::TempDir scratch;
  const std::string folder = scratch.str();

  async::Runtime runtime;
  auto secrets = std::make_shared<MemorySecretStore>();
  AgentConfig config;
  config.state_dir = folder;
  config.home_dir = folder;
  config.device_name = "Bench PC";
  config.cloud_url_override = *base;
  config.search_path = "/usr/bin:/bin";
  config.secret_store = secrets;  // every other timing is the product's own (20 s poll wait)
  AgentPtr agent = new_agent(config, runtime.executor(), runtime.blocking_executor());

  async::TaskHandle loop = async::spawn(agent->executor, run_loop(agent));
  const Status<> started = run_task(agent->executor, start_pairing(agent, "Desk"));
  if (!started) die("pairing did not start: " + started.error());
  const Link link = *snapshot_state(agent->store).link;
  // Confirmed once the loop's poll of the new link is held: the cloud reports the pairing once
  // at once, and an answer to a poll the loop has already given up would leave it to the end
  // of the next hold.
  std::this_thread::sleep_for(200ms);
  if (!cloud.confirm(link.code.value_or(""), "desk", "Desk")) die("the code was not confirmed");
  if (!eventually([&] { return snapshot_state(agent->store).link->agent.has_value(); })) {
    for (const auto& l : cloud.links())
      std::fprintf(stderr, "link %s state %s\n", l.id.c_str(), l.state.c_str());
    std::fprintf(stderr, "polls %zu\n", cloud.request_count(tools::Endpoint::poll));
    die("never paired");
  }
  const std::string secret = secrets->get_secret().value().value();

  // Let the first paired answer's follow-ups (skill sync, status poll) settle.
  std::this_thread::sleep_for(300ms);

  // 1. Single calls, each queued while a poll is held.
  // The poll that carries the next call is the one sent after the previous answer.
  std::size_t polls = cloud.request_count(tools::Endpoint::poll) - 1;
  const auto wait_for_held_poll = [&] {
    if (!cloud.wait_for_requests(tools::Endpoint::poll, polls + 1, 5s)) die("no poll held");
    std::this_thread::sleep_for(2ms);  // so that it is held, not still being read
    polls = cloud.request_count(tools::Endpoint::poll);
  };
  std::vector<double> single;
  for (std::size_t i = 0; i < calls; ++i) {
    wait_for_held_poll();
    const std::string id = call_id("s-", i);
    const auto start = Clock::now();
    cloud.queue_call(link.id, Json{{"id", id}, {"op", "ping"}});
    const auto results = cloud.wait_for_results(id, 1, 10s);
    const auto end = Clock::now();
    if (results.size() != 1 || results[0]["ok"] != true) die("call " + id + " was not answered");
    single.push_back(micros(end - start));
  }

  // 2. One answer carrying `calls` calls, until every result has arrived. The cloud hands a held
  // poll whatever is queued when it wakes, so queueing while a poll is held would split the calls
  // over several answers. Instead the run loop is stopped, the calls are queued, and the clock
  // starts as a new run loop is started: its first poll is sent at once and answered with all of
  // them.
  const std::string result_text = json::compact(result_body(Json{{"pong", true}}));
  const std::string links = *base + std::string(kAgentLinksPath) + "/" + link.id;
  const std::string poll_text = json::compact(Json{{"status", cloud_status(*agent)}});
  const auto result_request = [&](const std::string& id) {
    return bare_post(links + "/calls/" + id + "/result", secret, result_text);
  };

  http::Client client;
  // Warm the connection as the agent's own is warm.
  run_task(agent->executor, timed_sequence(client, {result_request("warm-0")}));

  struct BatchRound {
    double micros = 0;
    std::size_t posts = 0;    // result requests the cloud received (each retry counts)
    std::size_t missing = 0;  // calls without a result when the round gave up
  };
  std::size_t round_number = 0;
  const auto batch_round = [&](std::size_t n) {
    loop.abort();
    if (!eventually([&] { return loop.finished(); })) die("the run loop did not stop");
    // The cloud still holds the stopped loop's poll and would hand the calls to its dead
    // connection: a newer poll (answered at once, nothing queued yet) releases it.
    run_task(agent->executor, timed_sequence(client, {bare_post(links + "/poll?wait=0", secret, poll_text)}));
    // Idle kept-open connections of the previous round hold server threads for up to 1 s.
    std::this_thread::sleep_for(1500ms);
    const std::size_t r = round_number++;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < n; ++i) {
      ids.push_back(call_id("b", r, i));
      cloud.queue_call(link.id, Json{{"id", ids.back()}, {"op", "ping"}});
    }
    const std::size_t polls_before = cloud.request_count(tools::Endpoint::poll);
    const std::size_t posts_before = cloud.request_count(tools::Endpoint::result);
    BatchRound round;
    const auto start = Clock::now();
    loop = async::spawn(agent->executor, run_loop(agent));
    for (const std::string& id : ids) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + 40s - Clock::now());
      if (cloud.wait_for_results(id, 1, std::max(left, 1ms)).empty()) ++round.missing;
    }
    round.micros = micros(Clock::now() - start);
    round.posts = cloud.request_count(tools::Endpoint::result) - posts_before;
    if (cloud.request_count(tools::Endpoint::poll) == polls_before) die("no poll was sent");
    std::fprintf(stderr, "  batch of %zu: %.0f us, %zu posts, %zu missing\n", n, round.micros, round.posts,
                 round.missing);
    return round;
  };
  const std::size_t small = 16;  // as many as the stand-in cloud serves at once (16 threads)

  // The floor: the run loop is stopped first so that its held poll does not take part.
  const auto stop_loop = [&] {
    loop.abort();
    if (!eventually([&] { return loop.finished(); })) die("the run loop did not stop");
    std::this_thread::sleep_for(100ms);
  };
  stop_loop();

  std::vector<http::Request> posts, poll_requests;
  for (std::size_t i = 0; i < calls; ++i) {
    posts.push_back(result_request(call_id("floor-", i)));
    poll_requests.push_back(bare_post(links + "/poll?wait=0", secret, poll_text));
  }
  const std::vector<double> floor_posts = run_task(agent->executor, timed_sequence(client, posts));
  const std::vector<double> floor_polls = run_task(agent->executor, timed_sequence(client, poll_requests));

  struct FloorRound {
    double sequence = 0, parallel = 0;
    std::size_t parallel_failed = 0;
  };
  const auto floor_round_of = [&](std::size_t n) {
    std::this_thread::sleep_for(1500ms);
    const std::size_t r = round_number++;
    FloorRound round;
    std::vector<http::Request> in_sequence;
    for (std::size_t i = 0; i < n; ++i) in_sequence.push_back(result_request(call_id("fs", r, i)));
    const auto start = Clock::now();
    run_task(agent->executor, timed_sequence(client, std::move(in_sequence)));
    round.sequence = micros(Clock::now() - start);

    std::this_thread::sleep_for(1500ms);
    std::vector<std::future<bool>> sent;
    const auto parallel_start = Clock::now();
    for (std::size_t i = 0; i < n; ++i) {
      sent.push_back(boost::asio::co_spawn(
          agent->executor, send_one(client, result_request(call_id("fp", r, i))), boost::asio::use_future));
    }
    for (auto& one : sent) {
      if (!one.get()) ++round.parallel_failed;
    }
    round.parallel = micros(Clock::now() - parallel_start);
    std::fprintf(stderr, "  floor of %zu: %.0f us in sequence, %.0f us in parallel (%zu failed)\n", n,
                 round.sequence, round.parallel, round.parallel_failed);
    return round;
  };
  // Each answer of many calls and its floor, round by round, after a warm-up round of both.
  std::vector<BatchRound> batch_rounds, small_rounds;
  std::vector<FloorRound> floor_rounds, small_floor_rounds;
  const auto interleaved = [&](std::size_t n, std::vector<BatchRound>& cases,
                               std::vector<FloorRound>& floors) {
    batch_round(n);
    stop_loop();
    floor_round_of(n);
    for (std::size_t b = 0; b < batches; ++b) {
      cases.push_back(batch_round(n));
      stop_loop();
      floors.push_back(floor_round_of(n));
    }
  };
  interleaved(calls, batch_rounds, floor_rounds);
  interleaved(small, small_rounds, small_floor_rounds);

  // httplib's client, for comparison: one kept-open connection, posts in sequence.
  std::vector<double> httplib_posts;
  {
    httplib::Client plain(*base);
    plain.set_keep_alive(true);
    const httplib::Headers headers{{"Authorization", "Bearer " + secret}};
    const std::string path = std::string(kAgentLinksPath) + "/" + link.id + "/calls/";
    plain.Post(path + "hw/result", headers, result_text, "application/json");
    for (std::size_t i = 0; i < calls; ++i) {
      const auto start = Clock::now();
      auto answer =
          plain.Post(path + call_id("hp-", i) + "/result", headers, result_text, "application/json");
      httplib_posts.push_back(micros(Clock::now() - start));
      if (!answer || answer->status != 200) die("an httplib post failed");
    }
  }

  const auto batch_median = [](const std::vector<BatchRound>& rounds) {
    std::vector<double> t;
    for (const BatchRound& r : rounds) t.push_back(r.micros);
    return median(t);
  };
  const auto floor_median = [](const std::vector<FloorRound>& rounds, double FloorRound::*field) {
    std::vector<double> t;
    for (const FloorRound& r : rounds) t.push_back(r.*field);
    return median(t);
  };

  std::printf(
      "Call round trip on loopback (stand-in cloud in process, %zu single calls, %zu rounds per batch)\n",
      calls, batches);
  std::printf("Result body: %zu bytes %s\n", result_text.size(), result_text.c_str());
  std::printf("Agent:\n");
  print_row("ping: queued at cloud -> result at cloud", single);
  const auto print_batches = [&](std::size_t n, const std::vector<BatchRound>& rounds) {
    std::printf("  one answer with %3zu calls -> all results: median %10.1f us (%.1f us per call); rounds:",
                n, batch_median(rounds), batch_median(rounds) / static_cast<double>(n));
    for (const BatchRound& r : rounds)
      std::printf(" [%.0f us, %zu posts, %zu missing]", r.micros, r.posts, r.missing);
    std::printf("\n");
  };
  print_batches(calls, batch_rounds);
  print_batches(small, small_rounds);
  std::printf("Floor (project http::Client, kept-open connections):\n");
  print_row("bare result POST", floor_posts);
  print_row("bare poll POST ?wait=0 (answer without calls)", floor_polls);
  const auto print_floors = [&](std::size_t n, const std::vector<FloorRound>& rounds) {
    std::printf(
        "  %3zu bare result POSTs: in sequence median %10.1f us; in parallel median %10.1f us (failed:", n,
        floor_median(rounds, &FloorRound::sequence), floor_median(rounds, &FloorRound::parallel));
    for (const FloorRound& r : rounds) std::printf(" %zu", r.parallel_failed);
    std::printf(")\n");
  };
  print_floors(calls, floor_rounds);
  print_floors(small, small_floor_rounds);
  std::printf("Floor (httplib::Client):\n");
  print_row("bare result POST", httplib_posts);

  const double floor_round = percentile(floor_polls, 50) + percentile(floor_posts, 50);
  const double overhead = percentile(single, 50) - floor_round;
  std::printf("Verdict:\n");
  std::printf(
      "  agent overhead per call at p50 = agent p50 %.1f - (poll p50 %.1f + post p50 %.1f) = %.1f us"
      "  [goal < 1000 us: %s]\n",
      percentile(single, 50), percentile(floor_polls, 50), percentile(floor_posts, 50), overhead,
      overhead < 1000 ? "met" : "MISSED");
  std::printf("  agent p50 / floor (poll+post) p50 = %.2fx\n", percentile(single, 50) / floor_round);
  const double fast_floor = percentile(floor_polls, 10) + percentile(floor_posts, 10);
  std::printf("  the same against the floor's fast mode (p10s, no ~40 ms stall): %.1f - %.1f = %.1f us\n",
              percentile(single, 50), fast_floor, percentile(single, 50) - fast_floor);
  // The fair floor of one answer's calls is the same number of posts sent at once, as the agent
  // sends their results.
  const auto verdict = [&](std::size_t n, const std::vector<BatchRound>& rounds,
                           const std::vector<FloorRound>& floors) {
    const double ratio = batch_median(rounds) / floor_median(floors, &FloorRound::parallel);
    std::printf(
        "  %3zu-call answer / %3zu bare posts in parallel = %.2fx  [goal <= 3x: %s];"
        " / in sequence = %.2fx\n",
        n, n, ratio, ratio <= 3 ? "met" : "MISSED",
        batch_median(rounds) / floor_median(floors, &FloorRound::sequence));
  };
  verdict(calls, batch_rounds, floor_rounds);
  verdict(small, small_rounds, small_floor_rounds);

  agent.reset();
  cloud.stop();
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  std::size_t calls = 200, batches = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    const auto value = static_cast<std::size_t>(std::strtoul(argv[i + 1], nullptr, 10));
    if (flag == "--calls" && value > 0)
      calls = value;
    else if (flag == "--batches" && value > 0)
      batches = value;
    else {
      std::fputs("usage: call_round_trip_bench [--calls N] [--batches B]\n", stderr);
      return 2;
    }
  }
  return orvanta::run(calls, batches);
}
