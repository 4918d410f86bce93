// The cost of saving the State after a change, beside the floor of writing the same bytes
// durably (write, flush, rename, flush the folder); a change that alters nothing; and loading
// the file at start. The State is as large as the cloud's offers make it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "state/state_json.hpp"
#include "state/state_store.hpp"

namespace orvanta {

using state::AgentName;
using state::Approved;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::ArgPart;
using state::Folder;
using state::Link;
using state::load_state;
using state::Mode;
using state::PlacedSkill;
using state::save_state;
using state::snapshot_state;
using state::State;
using state::state_to_json;
using state::StateStore;
using state::SyncedFile;
using state::update_state;

namespace {

using json::Json;

// A fresh folder, removed with its content at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "state-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string hex_id(int n, std::size_t digits) {
  std::string id(digits, '0');
  for (std::size_t i = digits; i-- > 0 && n > 0; n /= 16) id[i] = "0123456789abcdef"[n % 16];
  return id;
}

// A State as large as the cloud's offers allow: 20 program tools, 50 skills, 20 folders.
State large_state() {
  State state;
  state.link = Link{"link-0123456789", "https://cloud.example",        "Desk PC", std::nullopt,
                    std::nullopt,      AgentName{"desk-pc", "Desk PC"}};
  for (int i = 0; i < 20; ++i) {
    const std::string name = "tool_" + std::to_string(i);
    Json offer = Json::object();
    offer["name"] = name;
    offer["description"] = "Runs the build step number " + std::to_string(i) + " of the project.";
    offer["command"] = "cmake";
    offer["args"] = Json::array(
        {Json{{"value", "--build"}}, Json{{"param", "folder"}, {"description", "The build folder."}},
         Json{{"value", "--target"}}, Json{{"param", "target"}, {"description", "The target."}}});
    state.programs.push_back(std::move(offer));
    state.approved.push_back(Approved{name,
                                      "cmake",
                                      {{ArgPart::Kind::Value, "--build"},
                                       {ArgPart::Kind::Param, "folder"},
                                       {ArgPart::Kind::Value, "--target"},
                                       {ArgPart::Kind::Param, "target"}},
                                      "/usr/bin/cmake"});
  }
  for (int i = 0; i < 50; ++i) {
    const std::string name = "skill-" + std::to_string(i);
    std::vector<SyncedFile> files;
    Json offered_files = Json::array();
    for (const char* file : {"SKILL.md", "scripts/run.py", "reference/notes.md"}) {
      files.push_back(SyncedFile{file, hex_id(i * 7 + static_cast<int>(files.size()), 64),
                                 1024u + static_cast<std::uint64_t>(i)});
      offered_files.push_back(Json{{"path", file}, {"id", files.back().id}, {"size", files.back().size}});
    }
    Json offer = Json::object();
    offer["name"] = name;
    offer["description"] = "Writes the weekly report number " + std::to_string(i) + ".";
    offer["files"] = offered_files;
    offer["scripts"] = Json::array({Json{{"name", "run"}, {"command", "python3 scripts/run.py"}}});
    state.skills.push_back(std::move(offer));
    state.approved_skills.push_back(ApprovedSkill{
        name, files, {ApprovedScript{"run", "python3 scripts/run.py", "", "/usr/bin/python3", false}}});
    state.placed_skills.push_back(PlacedSkill{name, files});
  }
  for (int i = 0; i < 20; ++i) {
    state.folders.push_back(Folder{hex_id(i + 1, 32), "Folder " + std::to_string(i),
                                   "/home/me/Projects/project-" + std::to_string(i),
                                   i % 2 ? Mode::Write : Mode::Read, "Shared for the build."});
  }
  return state;
}

void BM_UpdateAndSave(benchmark::State& bench) {
  ScratchDir dir;
  StateStore store = load_state(dir.path());
  update_state(store, [](State& s) { s = large_state(); });
  for (auto _ : bench) {
    update_state(store, [](State& s) { s.screen_control = !s.screen_control; });
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                          static_cast<std::int64_t>(state_to_json(snapshot_state(store))->size()));
}
BENCHMARK(BM_UpdateAndSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same bytes written durably, with nothing built or compared.
void BM_DurableWriteFloor(benchmark::State& bench) {
  ScratchDir dir;
  const std::string text = *state_to_json(large_state());
  const std::string path = dir.path() + "/state.json";
  const std::string part = path + ".part";
  for (auto _ : bench) {
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(part.c_str(), path.c_str()) != 0) {
      bench.SkipWithError("write failed");
      break;
    }
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DurableWriteFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A change that alters nothing: a comparison, no file access.
void BM_UpdateWithoutChange(benchmark::State& bench) {
  ScratchDir dir;
  StateStore store = load_state(dir.path());
  update_state(store, [](State& s) { s = large_state(); });
  for (auto _ : bench) {
    update_state(store, [](State& s) { s.screen_control = false; });
  }
}
BENCHMARK(BM_UpdateWithoutChange)->Unit(benchmark::kMicrosecond);

void BM_LoadState(benchmark::State& bench) {
  ScratchDir dir;
  if (!save_state(dir.path() + "/state.json", large_state()).ok()) {
    bench.SkipWithError("save failed");
    return;
  }
  for (auto _ : bench) {
    StateStore store = load_state(dir.path());
    benchmark::DoNotOptimize(store.path().data());
  }
}
BENCHMARK(BM_LoadState)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
