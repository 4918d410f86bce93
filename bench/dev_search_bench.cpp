// dev_file's grep and glob through the real call: a paired Agent of this process, developer
// access on, against the stand-in cloud as its own program; each call is queued at the cloud and
// timed until its result has arrived there, the round trip included. Beside each, in the same
// run, the program a person would otherwise run at its defaults: ripgrep (`rg -n`) for grep of a
// literal and of a regular expression, fd (`fdfind --glob`) for glob **/*.cpp, over generated
// trees of 50 000 and 100 000 files. Then the same with one thread each: this benchmark again
// in a process held to one processor (so the search pool has one thread) against `rg -j1`.
// Case and peer take turns, a warm-up of both first; the figures are medians of the runs.
//
//   dev_search_bench [--runs N] [--tree DIR] [--cloud PATH]
//
// --tree DIR keeps the generated trees in DIR (made when missing) for the next run; --cloud names
// the stand-in-cloud program (default: the one built beside this benchmark).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/agent.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "state/state_store.hpp"

#include "bench_support.hpp"
#include "cloud_control.hpp"
#include "cloud_process.hpp"
#include "paired_agent.hpp"

extern char** environ;

namespace orvanta {
namespace {

using bench::Clock;
using bench::percentile;
using json::Json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kName = "dev_search_bench";

[[noreturn]] void die(const std::string& why) { bench::die(kName, why); }

constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;  // a tree of N top folders holds N x 10 x 100 files
constexpr std::string_view kLiteral = "orvanta_needle_literal";
constexpr std::string_view kRegex = R"(fn_[a-z]+_\d{3}\(\w+\))";

const char* const kExtensions[] = {".cpp", ".hpp", ".txt", ".md", ".py"};

// Some twenty lines of source-like text; about one file in a hundred holds the literal and about
// one in fifty a line that the expression matches.
std::string file_content(std::mt19937& random) {
  static const char* const kLines[] = {
      "#include <vector>",
      "int compute(int a, int b) { return a * b + 42; }",
      "  for (std::size_t i = 0; i < items.size(); ++i) total += items[i];",
      "// a comment that explains what the next lines do, in some detail",
      "class Widget { public: void draw() const; private: int width_ = 0; };",
      "  if (value > limit) throw std::out_of_range(\"value too large\");",
      "return std::string(name) + \":\" + std::to_string(count);",
      "    std::printf(\"%d items in %s\\n\", count, folder.c_str());",
  };
  std::string content;
  const int lines = 12 + static_cast<int>(random() % 20);
  for (int i = 0; i < lines; ++i) {
    content += kLines[random() % (sizeof kLines / sizeof kLines[0])];
    content += '\n';
  }
  if (random() % 100 == 0) content += "  call(" + std::string(kLiteral) + ");\n";
  if (random() % 50 == 0)
    content += "auto r = fn_walk_" + std::to_string(100 + random() % 900) + "(items);\n";
  return content;
}

// The tree of `files` files under `root`, made unless a complete one is there.
void ensure_tree(const std::string& root, int files) {
  if (fs::exists(root + "/.complete")) return;
  std::printf("generating %d files under %s ...\n", files, root.c_str());
  std::fflush(stdout);
  std::mt19937 random(12345);
  for (int top = 0; top < files / (kSubFolders * kFilesPerFolder); ++top) {
    for (int sub = 0; sub < kSubFolders; ++sub) {
      const std::string folder = root + "/m" + std::to_string(top) + "/s" + std::to_string(sub);
      fs::create_directories(folder);
      for (int file = 0; file < kFilesPerFolder; ++file) {
        const std::string path = folder + "/f" + std::to_string(file) + kExtensions[random() % 5];
        std::ofstream(path, std::ios::binary) << file_content(random);
      }
    }
  }
  std::ofstream(root + "/.complete") << "done\n";
}

// Runs a program with its output thrown away; gives the milliseconds it took.
double time_program(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    die("cannot start " + command[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  // ripgrep ends with 1 when nothing matched; anything else is a failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) die(command[0] + " failed");
  return millis;
}

// dev_file calls sent through the stand-in cloud to the paired Agent.
class CallSender {
 public:
  CallSender(const std::string& base, std::string link_id)
      : control_(base, kName), link_id_(std::move(link_id)) {}

  // Queues the call once the agent's poll is held, and waits for its result; gives the
  // milliseconds from queueing to the result's arrival at the cloud.
  double time_call(const Json& args) {
    wait_for_held_poll();
    const std::string id = "search-" + std::to_string(++calls_);
    const Json call{{"id", id}, {"op", "dev_file"}, {"args", args}};
    const auto start = Clock::now();
    control_.post("/control/links/" + link_id_ + "/calls", call);
    const Json results = control_.get("/control/results/" + id + "?count=1&timeout_ms=60000");
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (results.empty() || results[0]["ok"] != true) die("call " + id + " failed: " + json::compact(results));
    if (results[0]["result"]["text"].get<std::string>().rfind("Under ", 0) != 0)
      die("nothing found: " + json::compact(results[0]));
    return millis;
  }

 private:
  // After a result the agent polls again at once; a call queued before that poll waits for it.
  void wait_for_held_poll() {
    const auto deadline = Clock::now() + 10s;
    while (control_.polls() <= polls_seen_) {
      if (Clock::now() > deadline) die("no poll came");
      std::this_thread::sleep_for(1ms);
    }
    polls_seen_ = control_.polls();
    std::this_thread::sleep_for(5ms);  // held, not still being read
  }

  bench::CloudControl control_;
  std::string link_id_;
  std::int64_t polls_seen_ = 0;
  std::size_t calls_ = 0;
};

struct Case {
  std::string name;
  Json args;
  std::vector<std::string> peer;
};

// Warm-up of both, then `runs` turns of case and peer; prints the medians and their ratio.
void run_case(CallSender& sender, const Case& c, std::size_t runs, double goal) {
  sender.time_call(c.args);
  time_program(c.peer);
  std::vector<double> ours, peer;
  for (std::size_t i = 0; i < runs; ++i) {
    ours.push_back(sender.time_call(c.args));
    peer.push_back(time_program(c.peer));
  }
  const double ours_median = percentile(ours, 50);
  const double peer_median = percentile(peer, 50);
  const double ratio = ours_median / peer_median;
  std::printf("  %-30s dev_file %7.1f ms   %-8s %7.1f ms   ratio %.2fx (goal %.1fx: %s)\n", c.name.c_str(),
              ours_median, c.peer[0].c_str(), peer_median, ratio, goal, ratio <= goal ? "met" : "MISSED");
  std::fflush(stdout);
}

int run(std::size_t runs, const std::string& trees, const std::string& cloud_program, bool one_processor) {
  bench::CloudProcess cloud(cloud_program, kName);
  if (one_processor) {
    // This process (the agent, its search pool) and the peers it starts run on one processor;
    // the cloud, started before, does not.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(::sched_getcpu()), &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) die("cannot hold this process to one processor");
  }
  async::Runtime runtime;
  bench::PairedAgent paired(runtime, cloud.base(), agent::AgentConfig{}, kName, 30s);
  state::update_state(paired.agent()->store, [](state::State& state) { state.dev_access = true; });
  CallSender sender(cloud.base(), paired.link().id);

  const auto rg = [&](std::string_view pattern, const std::string& tree) {
    std::vector<std::string> command = {"rg", "--no-config", "-n", "-e", std::string(pattern), tree};
    if (one_processor) command.insert(command.begin() + 1, "-j1");
    return command;
  };
  std::printf("%s (%zu runs each, medians, %s)\n", one_processor ? "One thread each" : "At their defaults",
              runs, one_processor ? "this process on one processor, rg -j1" : "every processor");
  for (const int files : {50000, 100000}) {
    const std::string tree = trees + "/" + std::to_string(files);
    std::printf(" %d files:\n", files);
    std::vector<Case> cases = {
        {"grep literal", Json{{"tool", "grep"}, {"path", tree}, {"pattern", kLiteral}}, rg(kLiteral, tree)},
        {"grep regex", Json{{"tool", "grep"}, {"path", tree}, {"pattern", kRegex}}, rg(kRegex, tree)},
    };
    if (!one_processor) {
      cases.push_back({"glob **/*.cpp",
                       Json{{"tool", "glob"}, {"path", tree}, {"pattern", "**/*.cpp"}},
                       {"fdfind", "--glob", "*.cpp", tree}});
    }
    for (const Case& c : cases) run_case(sender, c, runs, one_processor || c.peer[0] == "fdfind" ? 1.0 : 1.2);
  }
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  std::size_t runs = 5;
  std::string trees;
  std::string cloud = STAND_IN_CLOUD_PROGRAM;
  bool one_processor = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--one-processor") {
      one_processor = true;
    } else if (flag == "--runs" && i + 1 < argc && std::strtoul(argv[i + 1], nullptr, 10) > 0) {
      runs = std::strtoul(argv[++i], nullptr, 10);
    } else if (flag == "--tree" && i + 1 < argc) {
      trees = argv[++i];
    } else if (flag == "--cloud" && i + 1 < argc) {
      cloud = argv[++i];
    } else {
      std::fputs("usage: dev_search_bench [--runs N] [--tree DIR] [--cloud PATH]\n", stderr);
      return 2;
    }
  }
  const bool keep = !trees.empty();
  if (!keep) {
    char folder_template[] = "/tmp/dev-search-bench-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr) orvanta::die("no temporary folder");
    trees = folder_template;
  }
  for (const int files : {50000, 100000}) orvanta::ensure_tree(trees + "/" + std::to_string(files), files);
  if (one_processor) return orvanta::run(runs, trees, cloud, true);

  const int status = orvanta::run(runs, trees, cloud, false);
  // The one-thread figures come from a process of their own, held to one processor from before
  // its search pool is made.
  if (status == 0) {
    const std::string runs_text = std::to_string(runs);
    std::vector<std::string> command = {
        "/proc/self/exe", "--one-processor", "--runs", runs_text, "--tree", trees, "--cloud", cloud};
    std::vector<char*> child_argv;
    for (std::string& arg : command) child_argv.push_back(arg.data());
    child_argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t pid = 0;
    int child_status = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, child_argv.data(), environ) != 0 ||
        ::waitpid(pid, &child_status, 0) != pid || !WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0)
      orvanta::die("the one-processor run failed");
  }
  if (!keep) std::filesystem::remove_all(trees);
  return status;
}
