// A screenshot of a 1920 x 1080 screen as the screen tools make it: the grab from the X server
// (an Xvfb of its own, showing a busy desktop-like picture), the scaling to 1430 x 804 with the
// pointer's mark, JPEG at quality 75 and base64. Against, in the same run and interleaved, the
// floor of libjpeg-turbo compressing the same full-size pixels alone (tjCompress2), and the grab
// alone. Goal: the whole within 1.2x of the floor plus the grab.
//
//   screenshot_bench [--runs N]
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "images/picture.hpp"
#include "screen/screenshot.hpp"
#include "screen_x11.hpp"
#include "tests/x_test_server.hpp"

namespace orvanta {

using screen::ScreenCapture;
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

ScreenCapture grab(XDisplay& display) {
  Result<DisplayArea> area = display.primary_area();
  if (!area) die(area.error());
  Result<images::Picture> picture = display.grab(*area);
  if (!picture) die(picture.error());
  ScreenCapture capture;
  capture.picture = std::move(*picture);
  if (const auto pointer = display.pointer())
    capture.cursor = screen::Point{pointer->x - area->x, pointer->y - area->y};
  return capture;
}

std::size_t compress_floor(tjhandle jpeg, const images::Picture& picture) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(jpeg, picture.pixels.data(), static_cast<int>(picture.width), 0,
                  static_cast<int>(picture.height), picture.bgr ? TJPF_BGRX : TJPF_RGBX, &out, &size,
                  TJSAMP_420, 75, 0) != 0) {
    die("tjCompress2 failed");
  }
  tjFree(out);
  return size;
}

void print_row(const char* what, const std::vector<double>& samples) {
  std::printf("  %-52s median %7.2f ms   p90 %7.2f ms   (n=%zu)\n", what, percentile(samples, 50),
              percentile(samples, 90), samples.size());
}

int run(std::size_t runs) {
  shell::testing::TestXServer server(1920, 1080);
  if (!server.ok()) die("Xvfb did not start (is it installed?)");
  server.show_picture(BusyDesktop());
  server.warp_pointer(700, 400);
  Result<std::unique_ptr<XDisplay>> connected = XDisplay::connect(server.name());
  if (!connected) die(connected.error());
  XDisplay& display = **connected;
  tjhandle jpeg = tjInitCompress();

  std::vector<double> whole, floor, capture, resize, small_jpeg;
  std::size_t shot_bytes = 0;
  std::size_t floor_bytes = 0;
  for (std::size_t i = 0; i < runs + 10; ++i) {
    const bool counted = i >= 10;  // the first ten warm up the caches and the shared segment
    auto start = Clock::now();
    const ScreenCapture taken = grab(display);
    Result<json::Json> shot = screen::encode_screenshot(taken);
    const double whole_ms = millis(Clock::now() - start);
    if (!shot) die(shot.error());
    shot_bytes = shot->at("image").get_ref<const std::string&>().size();

    start = Clock::now();
    floor_bytes = compress_floor(jpeg, taken.picture);
    const double floor_ms = millis(Clock::now() - start);

    start = Clock::now();
    const ScreenCapture alone = grab(display);
    const double capture_ms = millis(Clock::now() - start);

    start = Clock::now();
    const images::Picture scaled = images::resize_to_rgb(alone.picture, 1430, 804);
    const double resize_ms = millis(Clock::now() - start);
    start = Clock::now();
    if (!images::encode_jpeg(scaled, 75)) die("encode_jpeg failed");
    const double small_ms = millis(Clock::now() - start);
    if (!counted) continue;
    whole.push_back(whole_ms);
    floor.push_back(floor_ms);
    capture.push_back(capture_ms);
    resize.push_back(resize_ms);
    small_jpeg.push_back(small_ms);
  }
  tjDestroy(jpeg);

  std::printf("screenshot of a 1920x1080 screen (Xvfb %s), %zu runs, interleaved after 10 warm-up runs\n",
              server.name().c_str(), runs);
  print_row("capture + scale to 1430x804 + mark + JPEG q75 + base64", whole);
  print_row("floor: tjCompress2 of the full-size pixels (q75, 4:2:0)", floor);
  print_row("capture alone (RandR display, shared-memory grab, pointer)", capture);
  print_row("of which: resize to 1430x804", resize);
  print_row("of which: JPEG of the scaled picture", small_jpeg);
  const double goal = percentile(floor, 50) + percentile(capture, 50);
  std::printf("Ratio of medians: whole / (floor + capture) = %.2fx (goal 1.2x); whole / floor = %.2fx\n",
              percentile(whole, 50) / goal, percentile(whole, 50) / percentile(floor, 50));
  std::printf("Sizes: screenshot JPEG %zu bytes in base64; full-size floor JPEG %zu bytes\n", shot_bytes,
              floor_bytes);
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  const std::optional<std::size_t> runs = orvanta::bench::runs_argument(argc, argv, 60, "screenshot_bench");
  return runs ? orvanta::run(*runs) : 2;
}
