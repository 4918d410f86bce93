// The State store with a State as large as the cloud's offers make it (20 program tools, 50
// skills, 20 folders):
//  - update-and-save beside its floor, the same bytes written durably (write, flush, rename,
//    flush the folder), interleaved round by round, in wall time and in the thread's CPU time;
//  - a change that alters nothing, and loading the file at start;
//  - how long a reader waits for the current State (share_state, the readers' lock) while saves
//    run beside it, with every fsync of this program made 10 ms slow, as on a slow disk.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"

#include "state/state_json.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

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
using state::share_state;
using state::snapshot_state;
using state::State;
using state::state_to_json;
using state::StateStore;
using state::SyncedFile;
using state::update_state;

namespace {

using json::Json;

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

// The thread's CPU time so far (user and system).
double thread_cpu_us() {
  struct rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Sample {
  double wall_us;
  double cpu_us;
};

template <typename Work>
Sample measure(Work work) {
  const auto started = bench::Clock::now();
  const double cpu = thread_cpu_us();
  work();
  return Sample{bench::micros(bench::Clock::now() - started), thread_cpu_us() - cpu};
}

double median(std::vector<double> values) { return bench::percentile(std::move(values), 50); }

// The floor: the same bytes written durably, with nothing built or compared.
void durable_write(const std::string& folder, const std::string& text) {
  const std::string path = folder + "/state.json";
  const std::string part = path + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(part.c_str(), path.c_str()) != 0) {
    bench::die("state_store_bench", "the floor's write failed");
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dir);
  ::close(dir);
}

std::atomic<bool> slow_fsync{false};

void save_against_floor() {
  testing::TempDir store_dir;
  testing::TempDir floor_dir;
  StateStore store = load_state(store_dir.str());
  update_state(store, [](State& s) { s = large_state(); });
  const std::string text = *state_to_json(large_state());
  const auto change = [&] { update_state(store, [](State& s) { s.screen_control = !s.screen_control; }); };
  for (int i = 0; i < 10; ++i) {  // warm-up
    change();
    durable_write(floor_dir.str(), text);
  }
  constexpr int kRounds = 60;
  std::vector<double> wall, cpu, floor_wall, floor_cpu;
  for (int i = 0; i < kRounds; ++i) {
    const Sample saved = measure(change);
    const Sample floor = measure([&] { durable_write(floor_dir.str(), text); });
    wall.push_back(saved.wall_us);
    cpu.push_back(saved.cpu_us);
    floor_wall.push_back(floor.wall_us);
    floor_cpu.push_back(floor.cpu_us);
  }
  std::printf("update-and-save of %zu bytes, %d interleaved rounds (medians):\n", text.size(), kRounds);
  std::printf("  wall: %.0f us, floor %.0f us: %.2fx\n", median(wall), median(floor_wall),
              median(wall) / median(floor_wall));
  std::printf("  cpu:  %.0f us, floor %.0f us: %.2fx\n", median(cpu), median(floor_cpu),
              median(cpu) / median(floor_cpu));

  std::vector<double> unchanged;
  for (int i = 0; i < 200; ++i) {
    unchanged.push_back(
        measure([&] { update_state(store, [](State& s) { s.any_program = false; }); }).wall_us);
  }
  std::printf("a change that alters nothing: %.1f us (median of 200)\n", median(unchanged));

  std::vector<double> loads;
  for (int i = 0; i < 30; ++i) {
    loads.push_back(measure([&] {
                      StateStore loaded = load_state(store_dir.str());
                      if (!share_state(loaded)->link)
                        bench::die("state_store_bench", "the State did not load");
                    }).wall_us);
  }
  std::printf("loading state.json: %.0f us (median of 30)\n", median(loads));
}

// A reader asks for the State over and over while another thread saves changes, once with the
// disk as it is and once with every fsync 10 ms slow.
void readers_beside_saves(bool slow) {
  testing::TempDir dir;
  StateStore store = load_state(dir.str());
  update_state(store, [](State& s) { s = large_state(); });
  slow_fsync = slow;
  std::atomic<bool> saving{true};
  std::thread saver([&] {
    for (int i = 0; i < 40; ++i) update_state(store, [](State& s) { s.dev_access = !s.dev_access; });
    saving = false;
  });
  std::vector<double> waits;
  while (saving) {
    const auto started = bench::Clock::now();
    const std::shared_ptr<const State> state = share_state(store);
    waits.push_back(bench::micros(bench::Clock::now() - started));
    if (!state->link) bench::die("state_store_bench", "no State");
  }
  saver.join();
  slow_fsync = false;
  std::printf("share_state beside 40 saves%s: %zu reads, p50 %.2f us, p99 %.2f us, max %.1f us\n",
              slow ? " with a 10 ms fsync" : "", waits.size(), bench::percentile(waits, 50),
              bench::percentile(waits, 99), bench::percentile(waits, 100));
}

}  // namespace
}  // namespace orvanta

// Every fsync of this program goes through here: while the benchmark asks for it, each one first
// sleeps 10 ms, as a slow disk would make it last.
extern "C" int fsync(int fd) {
  if (orvanta::slow_fsync.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

int main() {
  orvanta::save_against_floor();
  orvanta::readers_beside_saves(false);
  orvanta::readers_beside_saves(true);
  return 0;
}
