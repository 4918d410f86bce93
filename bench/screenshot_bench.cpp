// A screenshot of a 1920 x 1080 screen through the desktop's real screen backend, as the screen
// call makes it: DesktopScreen over an X server of its own (an Xvfb showing a busy desktop-like
// picture, no pointer ring showing), the capture, the scaling to 1430 x 804 with the pointer's
// mark, JPEG at quality 75 and base64, run by the screen call's body on a thread pool like the
// runtime's blocking pool.
//
// Against, in the same run, interleaved and on the same pool, the floor: the same steps called
// directly with buffers they keep (a shared-memory grab of the same pixels,
// resize_to_rgb_into, a JpegEncoder). The Agent's allocator setting is in force for both: every
// block of 1 MiB or more in a mapping of its own, so a buffer made afresh is faulted afresh.
// Wall time and the calling thread's CPU time, medians after a warm-up. Goal: the screenshot
// within 1.2x of the floor.
//
//   screenshot_bench [--runs N]
#include <sys/resource.h>
#include <time.h>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "agent/screen_call.hpp"
#include "bench_support.hpp"
#include "desktop_screen.hpp"
#include "images/picture.hpp"
#include "platform/memory.hpp"
#include "screen_x11.hpp"
#include "tests/x_test_server.hpp"

namespace orvanta {

using shell::DisplayArea;
using shell::XDisplay;

namespace {

using bench::Clock;
using bench::percentile;

[[noreturn]] void die(const std::string& why) { bench::die("screenshot_bench", why); }

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A desktop of sorts: a soft background, window-like panels, and lines of small dark marks in
// the manner of text.
struct BusyDesktop {
  std::vector<std::uint32_t> noise;
  BusyDesktop() : noise(4096) {
    std::mt19937 random(7);
    for (auto& value : noise) value = random();
  }
  void operator()(std::uint32_t x, std::uint32_t y, std::uint8_t rgb[3]) const {
    rgb[0] = static_cast<std::uint8_t>(40 + x * 60 / 1920);
    rgb[1] = static_cast<std::uint8_t>(70 + y * 50 / 1080);
    rgb[2] = 140;
    const bool panel = (x % 960) > 60 && (x % 960) < 900 && (y % 540) > 50 && (y % 540) < 500;
    if (!panel) return;
    rgb[0] = rgb[1] = rgb[2] = 246;
    const bool text_line = (y % 18) > 4 && (y % 18) < 14;
    const std::uint32_t word = noise[((y / 18) * 131 + x / 7) % noise.size()];
    if (text_line && (word % 5) != 0 && (noise[(x * 31 + y * 17) % noise.size()] % 3) == 0) {
      rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(20 + word % 60);
    }
  }
};

// One run of a step: its wall time, the CPU time of the thread that ran it, and its minor page
// faults (fresh memory touched).
struct Sample {
  double wall_ms = 0;
  double cpu_ms = 0;
  long faults = 0;
};

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long thread_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

template <typename Step>
Sample measure(Step step) {
  const long faults = thread_faults();
  const double cpu = thread_cpu_ms();
  const auto start = Clock::now();
  step();
  return {millis(Clock::now() - start), thread_cpu_ms() - cpu, thread_faults() - faults};
}

// Runs `step` on the pool and waits for its sample.
template <typename Step>
Sample on_pool(boost::asio::thread_pool& pool, Step step) {
  auto promise = std::make_shared<std::promise<Sample>>();
  std::future<Sample> sample = promise->get_future();
  boost::asio::post(pool, [promise, step] { promise->set_value(measure(step)); });
  return sample.get();
}

struct Column {
  std::vector<double> wall, cpu, faults;
  void add(const Sample& s) {
    wall.push_back(s.wall_ms);
    cpu.push_back(s.cpu_ms);
    faults.push_back(static_cast<double>(s.faults));
  }
};

void print_row(const char* what, const Column& c) {
  std::printf("  %-58s wall %6.2f ms (p90 %6.2f)   cpu %6.2f ms   faults %6.0f\n", what,
              percentile(c.wall, 50), percentile(c.wall, 90), percentile(c.cpu, 50),
              percentile(c.faults, 50));
}

int run(std::size_t runs) {
  // As the Agent sets it up: every block of 1 MiB or more in a mapping of its own.
  platform::give_large_blocks_their_own_mappings();
  shell::testing::TestXServer server(1920, 1080);
  if (!server.ok()) die("Xvfb did not start (is it installed?)");
  server.show_picture(BusyDesktop());
  server.warp_pointer(700, 400);

  const auto screen = std::make_shared<shell::DesktopScreen>(server.name());
  const screen::StopCheck go_on = []() -> std::optional<std::string> { return std::nullopt; };
  Result<std::unique_ptr<XDisplay>> connected = XDisplay::connect(server.name());
  if (!connected) die(connected.error());
  XDisplay& display = **connected;
  // As the runtime's blocking pool: eight threads, each call on whichever is free.
  boost::asio::thread_pool pool(8);

  std::size_t shot_bytes = 0;
  std::size_t floor_bytes = 0;
  const auto screenshot = [&] {
    Result<json::Json> shot =
        agent::run_screen_call(std::nullopt, *screen, std::chrono::milliseconds(0), go_on);
    if (!shot) die(shot.error());
    shot_bytes = shot->at("image").get_ref<const std::string&>().size();
  };
  // The floor's own buffers, kept from run to run.
  images::Picture grabbed;
  images::Picture scaled;
  images::JpegEncoder jpeg;
  const auto floor = [&] {
    Result<DisplayArea> area = display.primary_area();
    if (!area) die(area.error());
    if (Status<> got = display.grab_into(*area, grabbed); !got) die(got.error());
    (void)display.pointer();
    images::resize_to_rgb_into(grabbed, 1430, 804, scaled);
    Result<std::string_view> encoded = jpeg.encode(scaled, 75);
    if (!encoded) die("the JPEG encoder failed");
    floor_bytes = encoded->size();
  };

  constexpr std::size_t kWarmUp = 10;
  Column whole, direct;
  for (std::size_t i = 0; i < runs + kWarmUp; ++i) {
    const Sample case_sample = on_pool(pool, screenshot);
    const Sample floor_sample = on_pool(pool, floor);
    if (i < kWarmUp) continue;
    whole.add(case_sample);
    direct.add(floor_sample);
  }

  pool.join();
  std::printf(
      "screenshot of a 1920x1080 screen (Xvfb %s), %zu runs interleaved after %zu warm-up runs, %ld cores\n",
      server.name().c_str(), runs, kWarmUp, sysconf(_SC_NPROCESSORS_ONLN));
  print_row("screenshot call through DesktopScreen, on a pool of 8 threads", whole);
  print_row("floor: grab + resize + JPEG called directly, kept buffers", direct);
  std::printf("Ratio of medians, screenshot / floor: wall %.2fx, cpu %.2fx (goal 1.2x)\n",
              percentile(whole.wall, 50) / percentile(direct.wall, 50),
              percentile(whole.cpu, 50) / percentile(direct.cpu, 50));
  std::printf("Sizes: screenshot JPEG %zu bytes in base64; floor JPEG %zu bytes\n", shot_bytes, floor_bytes);
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  const std::optional<std::size_t> runs = orvanta::bench::runs_argument(argc, argv, 60, "screenshot_bench");
  return runs ? orvanta::run(*runs) : 2;
}
