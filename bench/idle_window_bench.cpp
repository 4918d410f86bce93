// Idle cost of the desktop program: the real program (orvanta-agent), paired with the stand-in
// cloud and nothing waiting for the person, on an X server of its own (Xvfb), doing nothing. Its
// window starts hidden; a second start of the program shows it. Measured, as CPU time scaled to a
// minute:
//   - the agent's process with the window hidden, and with it shown (the page then reads
//     `status` once a second);
//   - the web processes of the agent's views with the window shown, against the floor: the web
//     process of a bare GTK window with a WebKitGTK view of a blank page (bare-web-window),
//     shown on the same display over the same seconds.
// A warm-up round first, then --runs rounds, each one program run (hidden, then shown); the
// figures are the medians over the rounds. The CPU time of a process is the sum of its threads'
// run times (/proc/PID/task/TID/schedstat), read before and after each period.
//
//   idle_window_bench [--seconds S] [--runs N]
//     S: each measured period (default 20), N: the rounds (default 3).
//
// The program keeps its link secret in a Secret Service: the benchmark runs itself again inside
// a D-Bus session of its own with a keyring (scripts/with-keyring).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "secrets/credential_secret_store.hpp"
#include "secrets/secret_entry_name.hpp"

#include "bench_support.hpp"
#include "cloud_process.hpp"
#include "paired_agent.hpp"
#include "tests/child_programs.hpp"
#include "tests/desktop_session.hpp"

#ifndef ORVANTA_AGENT_PROGRAM
#define ORVANTA_AGENT_PROGRAM "orvanta-agent"
#endif
#ifndef BARE_WEB_WINDOW_PROGRAM
#define BARE_WEB_WINDOW_PROGRAM "bare-web-window"
#endif
#ifndef WITH_KEYRING_SCRIPT
#define WITH_KEYRING_SCRIPT "scripts/with-keyring"
#endif

namespace orvanta {

// Set in the benchmark's second start, inside its own D-Bus session.
constexpr const char* kSessionVariable = "ORVANTA_IDLE_WINDOW_SESSION";

namespace {

using namespace std::chrono_literals;
using shell::testing::ChildProgram;
using shell::testing::EnvChanges;

constexpr const char* kName = "idle_window_bench";

[[noreturn]] void die(const std::string& why) { bench::die(kName, why); }

// The file's text; empty when it cannot be read (a process that has ended meanwhile).
std::string read_text(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// Run time of each thread of a process, in nanoseconds.
using ThreadTimes = std::map<std::string, double>;

ThreadTimes thread_times(pid_t pid) {
  ThreadTimes times;
  std::error_code ignored;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (auto it = std::filesystem::directory_iterator(tasks, ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    const std::string stat = read_text(it->path().string() + "/schedstat");
    if (!stat.empty()) times[it->path().filename().string()] = std::strtod(stat.c_str(), nullptr);
  }
  return times;
}

// The CPU milliseconds the threads ran between the two readings (a thread that began meanwhile
// counts whole; one that ended meanwhile is not seen).
double cpu_ms(const ThreadTimes& before, const ThreadTimes& after) {
  double ns = 0;
  for (const auto& [tid, time] : after) {
    const auto earlier = before.find(tid);
    ns += time - (earlier == before.end() ? 0 : earlier->second);
  }
  return ns / 1e6;
}

// The WebKit web processes that `parent` started.
std::vector<pid_t> web_processes_of(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_text(it->path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    const std::size_t open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    const std::string comm = stat.substr(open + 1, close - open - 1);
    // After the name: the state, then the parent's id.
    const long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (ppid == parent && comm.rfind("WebKitWebProces", 0) == 0) found.push_back(std::stoi(name));
  }
  return found;
}

struct Watched {
  std::vector<pid_t> pids;
  std::vector<ThreadTimes> before;

  explicit Watched(std::vector<pid_t> p) : pids(std::move(p)) {
    for (pid_t pid : pids) before.push_back(thread_times(pid));
  }
  double ms() const {
    double total = 0;
    for (std::size_t i = 0; i < pids.size(); ++i) total += cpu_ms(before[i], thread_times(pids[i]));
    return total;
  }
};

bool wait_for_text(const std::string& path, const std::string& text, std::chrono::seconds limit) {
  const auto deadline = bench::Clock::now() + limit;
  while (read_text(path).find(text) == std::string::npos) {
    if (bench::Clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::vector<pid_t> wait_for_web_processes(pid_t parent, std::size_t count) {
  for (int i = 0; i < 400; ++i) {
    std::vector<pid_t> found = web_processes_of(parent);
    if (found.size() >= count) return found;
    std::this_thread::sleep_for(50ms);
  }
  return web_processes_of(parent);
}

// Waits until the processes have used under 10 ms in a second, twice in a row (the first paint of
// a shown window runs the software renderer's threads for seconds), up to 60 s.
void settle(const std::vector<pid_t>& pids) {
  int quiet = 0;
  for (int second = 0; second < 60 && quiet < 2; ++second) {
    const Watched watched(pids);
    std::this_thread::sleep_for(1s);
    quiet = watched.ms() < 10 ? quiet + 1 : 0;
  }
}

struct Round {
  double agent_hidden = 0;
  double agent_shown = 0;
  double web_shown = 0;
  double bare_web = 0;
  double bare_ui = 0;
};

int run(int seconds, std::size_t runs) {
  char root_template[] = "/tmp/idle-window-XXXXXX";
  if (::mkdtemp(root_template) == nullptr) die("no temporary folder");
  const std::string root = root_template;
  const std::string home = root + "/home";
  const std::string data = root + "/data";
  const std::string state_dir = root + "/state";
  for (const std::string& folder : {home, data, state_dir}) std::filesystem::create_directories(folder);

  const shell::testing::VirtualDisplay xvfb;
  if (!xvfb.started()) die("Xvfb did not start");
  const std::string display = xvfb.name();
  const EnvChanges desktop = {
      {"DISPLAY", display},
      {"HOME", home},
      {"XDG_DATA_HOME", data},
      {"XDG_CONFIG_HOME", home + "/config"},
      {"XDG_CACHE_HOME", home + "/cache"},
      {"NO_AT_BRIDGE", "1"},
  };

  bench::CloudProcess cloud(STAND_IN_CLOUD_PROGRAM, kName);
  // What the programs write to their standard error is of no interest here.
  const platform::UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));

  // Paired by an Agent of this process in the program's own state folder, with the secret in
  // the keyring under the name the program looks for; then this Agent stops.
  async::Runtime runtime;
  agent::AgentConfig config;
  config.state_dir = state_dir;
  config.home_dir = home;
  config.secret_store = std::make_shared<secrets::CredentialSecretStore>(
      secrets::secret_entry_name(state_dir, data + "/Orvanta Agent"));
  bench::PairedAgent paired(runtime, cloud.base(), config, kName, 60s);
  paired.stop();

  EnvChanges program_env = desktop;
  program_env["ORVANTA_AGENT_STATE_DIR"] = state_dir;
  program_env["ORVANTA_CLOUD_URL"] = cloud.base();

  ChildProgram bare({BARE_WEB_WINDOW_PROGRAM}, desktop, quiet.get());
  const std::vector<pid_t> bare_web = wait_for_web_processes(bare.pid(), 1);
  if (bare_web.empty()) die("the bare window started no web process");

  const auto period = std::chrono::seconds(seconds);
  const double per_minute = 60.0 / seconds;
  std::vector<Round> rounds;
  for (std::size_t round = 0; round <= runs; ++round) {
    const bool warm_up = round == 0;
    ChildProgram program({ORVANTA_AGENT_PROGRAM}, program_env, quiet.get());
    const std::string log = state_dir + "/agent.log";
    if (!wait_for_text(log, "agent_starting", 30s)) die("the program did not start: " + read_text(log));
    const std::vector<pid_t> web = wait_for_web_processes(program.pid(), 1);
    std::vector<pid_t> all = web;
    all.push_back(program.pid());
    settle(all);  // start-up

    Round figures;
    {
      const Watched agent({program.pid()});
      std::this_thread::sleep_for(warm_up ? 3s : period);
      figures.agent_hidden = agent.ms() * per_minute;
    }
    // A second start brings the window forward and ends.
    ChildProgram second({ORVANTA_AGENT_PROGRAM}, program_env, quiet.get());
    if (second.wait(30s) != 0) die("the second start failed");
    if (!wait_for_text(log, "window_ready", 30s)) die("the page did not read its status");
    settle(all);  // the first paint of the shown window
    {
      const Watched agent({program.pid()});
      const Watched agent_web(web);
      const Watched floor_web(bare_web);
      const Watched floor_ui({bare.pid()});
      std::this_thread::sleep_for(warm_up ? 3s : period);
      figures.agent_shown = agent.ms() * per_minute;
      figures.web_shown = agent_web.ms() * per_minute;
      figures.bare_web = floor_web.ms() * per_minute;
      figures.bare_ui = floor_ui.ms() * per_minute;
    }
    ::kill(program.pid(), SIGTERM);
    const std::optional<int> ended = program.wait(30s);
    if (ended != 0) die("the program did not end with 0");
    if (!warm_up) rounds.push_back(figures);
    std::fprintf(stderr,
                 "%s: round %zu%s: agent hidden %.1f, shown %.1f, its web processes %.1f; bare web %.1f, "
                 "bare window %.1f ms/min\n",
                 kName, round, warm_up ? " (warm-up)" : "", figures.agent_hidden, figures.agent_shown,
                 figures.web_shown, figures.bare_web, figures.bare_ui);
  }

  const auto median_of = [&](double Round::*field) {
    std::vector<double> values;
    for (const Round& r : rounds) values.push_back(r.*field);
    return bench::median(values);
  };
  const double agent_hidden = median_of(&Round::agent_hidden);
  const double agent_shown = median_of(&Round::agent_shown);
  const double web_shown = median_of(&Round::web_shown);
  const double bare_web_ms = median_of(&Round::bare_web);
  const double bare_ui = median_of(&Round::bare_ui);
  std::printf(
      "Idle window: the program paired with the stand-in cloud, nothing waiting, under Xvfb %s; %u cores\n",
      display.c_str(), std::thread::hardware_concurrency());
  std::printf("  CPU per minute, medians of %zu rounds of %d s each (after a warm-up round):\n",
              rounds.size(), seconds);
  // A blank page that runs no script may use no measurable time at all: the ratio is then shown
  // against 1 ms a minute.
  const double floor_ms = std::max(bare_web_ms, 1.0);
  std::printf(
      "  window shown: the agent's web processes %.1f ms; floor, the bare window's web process %.1f ms: "
      "%.1fx%s (goal within 3x: %s)\n",
      web_shown, bare_web_ms, web_shown / floor_ms, bare_web_ms < 1.0 ? " of 1 ms" : "",
      web_shown <= 3 * floor_ms ? "met" : "MISSED");
  std::printf(
      "  window shown: the agent %.1f ms (goal under 60 ms: %s); the bare window's own process %.1f ms\n",
      agent_shown, agent_shown < 60 ? "met" : "MISSED", bare_ui);
  std::printf("  window hidden: the agent %.1f ms (goal under 20 ms: %s)\n", agent_hidden,
              agent_hidden < 20 ? "met" : "MISSED");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  int seconds = 20;
  std::size_t runs = 3;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view flag = argv[i];
    const long value = i + 1 < argc ? std::strtol(argv[i + 1], nullptr, 10) : 0;
    if (flag == "--seconds" && value > 0) {
      seconds = static_cast<int>(value);
    } else if (flag == "--runs" && value > 0) {
      runs = static_cast<std::size_t>(value);
    } else {
      std::fputs("usage: idle_window_bench [--seconds S] [--runs N]\n", stderr);
      return 2;
    }
  }
  if (std::getenv(orvanta::kSessionVariable) == nullptr) {
    // Again, inside a D-Bus session of its own with a keyring for the link secret.
    ::setenv(orvanta::kSessionVariable, "1", 1);
    std::vector<std::string> args = {"dbus-run-session", "--", "bash", WITH_KEYRING_SCRIPT,
                                     std::filesystem::read_symlink("/proc/self/exe").string()};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execvp(pointers[0], pointers.data());
    std::perror("idle_window_bench: dbus-run-session");
    return 1;
  }
  return orvanta::run(seconds, runs);
}
