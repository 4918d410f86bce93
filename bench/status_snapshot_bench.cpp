// The window's status snapshot with offers as large as the cloud may make them: 20 program tools,
// 50 skills of 20 files each and 20 shared folders, every skill placed and approved (and, for
// comparison, the same skills waiting, so that each cached SKILL.md is read and every cache entry
// tested). Goal: under 0.3 ms a snapshot either way. Beside the
// time per snapshot, a second thread takes the Agent's lock over and over and reports how long it
// had to wait for it: how long a snapshot can stall polling and the call table.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "agent/agent.hpp"
#include "agent/ui_status.hpp"
#include "base/async.hpp"
#include "base/digest.hpp"
#include "secrets/memory_secret_store.hpp"
#include "skills/skill_cache.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta {

using agent::AgentConfig;
using agent::AgentPtr;
using agent::new_agent;
using agent::skill_cache_dir;
using agent::status_json;
using agent::ui_status;
using secrets::MemorySecretStore;
using skills::store_skill_file;
using state::AgentName;
using state::Approved;
using state::ApprovedScript;
using state::ApprovedSkill;
using state::ArgPart;
using state::Link;
using state::PlacedSkill;
using state::State;
using state::SyncedFile;
using state::update_state;

namespace {

using json::Json;
using Clock = std::chrono::steady_clock;

constexpr int kPrograms = 20;
constexpr int kSkills = 50;
constexpr int kFilesPerSkill = 20;

std::string skill_md_text(const std::string& name) {
  return "---\nname: " + name +
         "\ndescription: Builds and checks the project.\nscripts:\n"
         "  - name: build\n    command: sh -c make\n    description: Builds it.\n"
         "  - name: check\n    command: sh -c 'make check'\n    description: Checks it.\n---\nUse it well.\n";
}

// An Agent over a State with the largest offers, every skill's files in the skill cache.
struct Snapshot {
  explicit Snapshot(bool approved) : runtime(1, 1) {
    AgentConfig config;
    config.state_dir = dir.str();
    config.home_dir = dir.str();
    config.search_path = "/usr/bin:/bin";
    config.secret_store = std::make_shared<MemorySecretStore>();
    agent = new_agent(config, runtime.executor(), runtime.blocking_executor());

    State state;
    state.link = Link{"link-0123456789", "https://cloud.example",  "Desk", std::nullopt,
                      std::nullopt,      AgentName{"desk", "Desk"}};
    for (int i = 0; i < kPrograms; ++i) {
      const std::string name = "tool_" + std::to_string(i);
      state.programs.push_back(
          Json{{"name", name},
               {"description", "Runs step " + std::to_string(i)},
               {"command", "sh"},
               {"args", Json::array({Json{{"value", "-c"}}, Json{{"param", "script"}}})}});
      state.approved.push_back(
          Approved{name, "sh", {{ArgPart::Kind::Value, "-c"}, {ArgPart::Kind::Param, "script"}}, "/bin/sh"});
    }
    const std::string cache_dir = skill_cache_dir(*agent);
    for (int s = 0; s < kSkills; ++s) {
      const std::string name = "skill-" + std::to_string(s);
      std::vector<SyncedFile> files;
      Json listed = Json::array();
      for (int f = 0; f < kFilesPerSkill; ++f) {
        const std::string path = f == 0 ? "SKILL.md" : "docs/part-" + std::to_string(f) + ".md";
        const std::string bytes = f == 0 ? skill_md_text(name) : name + " part " + std::to_string(f);
        SyncedFile file{path, sha256_hex(bytes), bytes.size()};
        if (!store_skill_file(cache_dir, file, bytes))
          throw std::runtime_error("cannot fill the skill cache");
        listed.push_back(Json{{"path", file.path}, {"id", file.id}, {"size", file.size}});
        files.push_back(std::move(file));
      }
      state.skills.push_back(Json{{"name", name}, {"files", std::move(listed)}});
      // Allowing a skill records the listing's files, which are in the order of their paths.
      std::sort(files.begin(), files.end(),
                [](const SyncedFile& a, const SyncedFile& b) { return a.path < b.path; });
      state.placed_skills.push_back(PlacedSkill{name, files});
      if (approved) {
        state.approved_skills.push_back(
            ApprovedSkill{name,
                          files,
                          {ApprovedScript{"build", "sh -c make", "Builds it.", "/bin/sh", false},
                           ApprovedScript{"check", "sh -c 'make check'", "Checks it.", "/bin/sh", false}}});
      }
    }
    // Twenty shared folders, each there to be looked at.
    for (int i = 0; i < 20; ++i) {
      const std::string folder = dir.str() + "/shared-" + std::to_string(i);
      std::filesystem::create_directory(folder);
      state.folders.push_back(
          state::Folder{std::string(31, '0') + "0123456789abcdefghij"[i], "Shared " + std::to_string(i),
                        folder, i % 2 ? state::Mode::Write : state::Mode::Read, "For the build."});
    }
    update_state(agent->store, [&](State& live) { live = state; });
  }

  testing::TempDir dir;
  async::Runtime runtime;
  AgentPtr agent;
};

// Takes the Agent's lock over and over on its own thread. Each time it finds the lock taken (by a
// snapshot), it records how long it then waited for it.
class LockProbe {
 public:
  template <typename T>
  explicit LockProbe(Locked<T>& locked)
      : thread_([this, &locked] {
          while (!stop_.load(std::memory_order_relaxed)) {
            if (locked.try_lock()) continue;
            const auto blocked = Clock::now();
            { const auto held = locked.lock(); }
            const auto waited = Clock::now() - blocked;
            waits_.push_back(std::chrono::duration<double, std::micro>(waited).count());
          }
        }) {}
  ~LockProbe() { stop(); }

  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The given quantile (0 to 1) of the waits, in microseconds; 0 when the lock was never found taken.
  double wait_us(double quantile) {
    if (waits_.empty()) return 0;
    std::sort(waits_.begin(), waits_.end());
    const auto at = static_cast<std::size_t>(quantile * static_cast<double>(waits_.size() - 1));
    return waits_[at];
  }
  std::size_t contended() const { return waits_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<double> waits_;
  std::thread thread_;
};

void run_snapshots(benchmark::State& state, bool approved) {
  Snapshot snapshot(approved);
  const agent::ui::Status first = ui_status(*snapshot.agent);
  if (first.skills.size() != static_cast<std::size_t>(kSkills) ||
      first.programs.size() != static_cast<std::size_t>(kPrograms)) {
    state.SkipWithError("the offers were not read");
    return;
  }
  LockProbe probe(snapshot.agent->shared);
  for (auto _ : state) {
    agent::ui::Status status = ui_status(*snapshot.agent);
    benchmark::DoNotOptimize(status);
  }
  probe.stop();
  state.counters["lock_contended"] = static_cast<double>(probe.contended());
  state.counters["lock_wait_p50_us"] = probe.wait_us(0.5);
  state.counters["lock_wait_p99_us"] = probe.wait_us(0.99);
  state.counters["lock_wait_max_us"] = probe.wait_us(1.0);
}

void BM_StatusSnapshotApproved(benchmark::State& state) { run_snapshots(state, true); }
BENCHMARK(BM_StatusSnapshotApproved)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusSnapshotWaiting(benchmark::State& state) { run_snapshots(state, false); }
BENCHMARK(BM_StatusSnapshotWaiting)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The snapshot turned into the window's JSON, as the status command answers it.
void BM_StatusJson(benchmark::State& state) {
  Snapshot snapshot(true);
  for (auto _ : state) {
    Json object = status_json(ui_status(*snapshot.agent));
    benchmark::DoNotOptimize(object);
  }
}
BENCHMARK(BM_StatusJson)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
