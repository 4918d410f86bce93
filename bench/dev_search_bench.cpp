// dev_file's glob and grep over a generated tree of 100 000 files, each beside the program that
// does the same search best on this machine, in the same run: grep of a literal and of a regular
// expression against ripgrep (`rg`), glob **/*.cpp against fd (`fdfind`). The tools search with
// the options that make them do the same work as dev_file: one thread (dev_file searches one file
// at a time), no ignore files, hidden files included, links not followed. Figures are medians of
// the repetitions after a warm-up, the tool and its floor taking turns.
//
//   dev_search_bench [--runs N] [--tree DIR]
//
// --tree DIR keeps the generated tree in DIR (made when it is missing) for the next run.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "dev/dev_file.hpp"

#include "bench_support.hpp"

extern char** environ;

namespace orvanta {
namespace {

using bench::Clock;
using bench::percentile;
using json::Json;
namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& why) { bench::die("dev_search_bench", why); }

constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;  // 100 x 10 x 100 = 100 000 files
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

void generate_tree(const std::string& root) {
  std::mt19937 random(12345);
  for (int top = 0; top < kTopFolders; ++top) {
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

// Runs a program with its output thrown away; gives the seconds it took.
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
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  // ripgrep ends with 1 when nothing matched; anything else is a failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) die(command[0] + " failed");
  return seconds;
}

double time_tool(const Json& args, const std::string& home) {
  const dev::StopFlag stop{false};
  const auto start = Clock::now();
  const Result<Json> answer = dev::run_dev_file(home, args, stop);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!answer) die(answer.error());
  if (answer->at("text").get<std::string>().rfind("Under ", 0) != 0)
    die("nothing found: " + json::compact(*answer));
  return seconds;
}

struct Case {
  std::string name;
  Json args;
  std::vector<std::string> floor;  // the program that does the same search
  std::vector<std::string> floor_all_threads;
};

void run_case(const Case& c, const std::string& home, std::size_t runs) {
  time_tool(c.args, home);  // warm-up: caches filled for both
  time_program(c.floor);
  std::vector<double> ours, floor, threads;
  for (std::size_t i = 0; i < runs; ++i) {
    ours.push_back(time_tool(c.args, home));
    floor.push_back(time_program(c.floor));
    threads.push_back(time_program(c.floor_all_threads));
  }
  const double ours_median = percentile(ours, 50);
  const double floor_median = percentile(floor, 50);
  const double threads_median = percentile(threads, 50);
  std::printf(
      "%-28s dev_file %7.1f ms   %-7s %7.1f ms   ratio %.2fx (goal 1.5x)   [%s on all cores: %.1f ms]\n",
      c.name.c_str(), ours_median * 1000, c.floor[0].c_str(), floor_median * 1000, ours_median / floor_median,
      c.floor[0].c_str(), threads_median * 1000);
}

int run(std::size_t runs, std::string tree) {
  const bool keep = !tree.empty();
  if (tree.empty()) {
    char folder_template[] = "/tmp/dev-search-bench-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr) die("no temporary folder");
    tree = folder_template;
  }
  if (!fs::exists(tree + "/.complete")) {
    std::printf("generating %d files under %s ...\n", kTopFolders * kSubFolders * kFilesPerFolder,
                tree.c_str());
    std::fflush(stdout);
    generate_tree(tree);
  }
  const std::vector<std::string> rg_same = {"rg",       "-j1",          "--no-config", "--no-ignore",
                                            "--hidden", "--no-heading", "-n"};
  const auto rg = [&](std::string_view pattern, bool one_thread) {
    std::vector<std::string> command = rg_same;
    if (!one_thread) command.erase(command.begin() + 1);
    command.push_back("-e");
    command.emplace_back(pattern);
    command.push_back(tree);
    return command;
  };
  const auto fd = [&](bool one_thread) {
    std::vector<std::string> command = {"fdfind", "--no-ignore", "--hidden", "--glob", "*.cpp", tree};
    if (one_thread) command.insert(command.begin() + 1, {"-j", "1"});
    return command;
  };
  const std::vector<Case> cases = {
      {"grep literal", Json{{"tool", "grep"}, {"path", tree}, {"pattern", kLiteral}}, rg(kLiteral, true),
       rg(kLiteral, false)},
      {"grep regex", Json{{"tool", "grep"}, {"path", tree}, {"pattern", kRegex}}, rg(kRegex, true),
       rg(kRegex, false)},
      {"glob **/*.cpp", Json{{"tool", "glob"}, {"path", tree}, {"pattern", "**/*.cpp"}}, fd(true), fd(false)},
  };
  std::printf("dev_file over %d files (%zu runs each, medians)\n",
              kTopFolders * kSubFolders * kFilesPerFolder, runs);
  for (const Case& c : cases) run_case(c, tree, runs);
  if (!keep) fs::remove_all(tree);
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  std::size_t runs = 7;
  std::string tree;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--runs" && std::strtoul(argv[i + 1], nullptr, 10) > 0) {
      runs = std::strtoul(argv[i + 1], nullptr, 10);
    } else if (flag == "--tree") {
      tree = argv[i + 1];
    } else {
      std::fputs("usage: dev_search_bench [--runs N] [--tree DIR]\n", stderr);
      return 2;
    }
  }
  return orvanta::run(runs, tree);
}
