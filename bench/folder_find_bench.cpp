// folder_find's walk over a generated tree of 100 000 files, against ripgrep listing the files
// of the same tree that match the same name pattern (rg --files with a case-blind glob, hidden
// files and ignore files taken as they are). Case and floor interleaved, medians of the runs,
// one warm-up of each first. The walk runs with its entry and match budgets lifted, so that it
// does the floor's work: every entry of the tree.
//
//   folder_find_bench [--runs N]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "folders/folder_tool_parts.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta {
namespace {

using bench::Clock;
using bench::micros;

constexpr int kFolders = 100;
constexpr int kSubfolders = 10;
constexpr int kFilesEach = 100;  // 100 x 10 x 100 = 100 000 files

void make_tree(const std::string& root) {
  for (int a = 0; a < kFolders; ++a) {
    for (int b = 0; b < kSubfolders; ++b) {
      const std::string folder = root + "/dir" + std::to_string(a) + "/sub" + std::to_string(b);
      std::filesystem::create_directories(folder);
      for (int f = 0; f < kFilesEach; ++f) {
        const bool pdf = (a * 1000 + b * 100 + f) % 97 == 0;
        std::ofstream(folder + "/" + (pdf ? "Report_" : "notes_") + std::to_string(f) +
                      (pdf ? ".PDF" : ".txt"));
      }
    }
  }
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  using namespace orvanta;
  int runs = 15;
  if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::stoi(argv[2]);
  testing::TempDir dir;
  const std::string root = dir.at("tree");
  make_tree(root);
  const state::Folder folder{"f", "Tree", root, state::Mode::Read, ""};
  const std::vector<folders::NumberedFolder> searched = {{1, &folder}};
  const folders::OwnFiles own(folders::AgentFiles{dir.at("state"), std::nullopt});
  const std::stop_source stop;
  const folders::FindLimits unlimited{SIZE_MAX, SIZE_MAX, UINT64_MAX};

  std::size_t matches = 0;
  auto case_once = [&] {
    const auto start = Clock::now();
    const Result<json::Json> answer =
        folders::find_in_folders(searched, "*.pdf", own, stop.get_token(), unlimited);
    if (!answer) bench::die("folder_find_bench", answer.error());
    matches = (*answer)["files"].size();
    return micros(Clock::now() - start);
  };
  auto floor_once = [&](bool one_thread) {
    std::vector<std::string> args = {"--files", "--no-config", "-uuu", "--iglob", "*.pdf", root};
    if (one_thread) args.insert(args.begin(), {"-j", "1"});
    const auto start = Clock::now();
    if (!bench::run_quietly("rg", args)) bench::die("folder_find_bench", "rg did not run (install ripgrep)");
    return micros(Clock::now() - start);
  };
  case_once();
  floor_once(false);
  floor_once(true);
  std::vector<double> ours, rg, rg_one;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(case_once());
    rg.push_back(floor_once(false));
    rg_one.push_back(floor_once(true));
  }
  const double median = bench::median(ours);
  std::printf("folder_find walk of 100000 files (%zu matches): median %.1f ms\n", matches, median / 1000);
  std::printf("  floor rg --files (its own threads): median %.1f ms, ratio %.2fx (goal 1.5x)\n",
              bench::median(rg) / 1000, median / bench::median(rg));
  std::printf("  floor rg --files -j 1: median %.1f ms, ratio %.2fx\n", bench::median(rg_one) / 1000,
              median / bench::median(rg_one));
  return 0;
}
