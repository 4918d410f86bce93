#include "pointer_ring_shape.hpp"

#include <cmath>

#include "pointer_ring.hpp"

namespace orvanta::shell {

namespace {

// Where the page draws the ring inside the window, in pixels from its centre: the red border and
// its white outline between the two radii, and the dot within the smallest.
constexpr double kRingInner = 20.0;
constexpr double kRingOuter = 26.0;
constexpr double kDotRadius = 3.0;

}  // namespace

bool is_ring_pixel(std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= kRingSize || y >= kRingSize) return false;
  const double centre = kRingSize / 2.0;
  const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
  return d <= kDotRadius || (d >= kRingInner && d <= kRingOuter);
}

std::vector<PixelRun> ring_outline_runs() {
  std::vector<PixelRun> runs;
  for (std::int32_t y = 0; y < kRingSize; ++y) {
    for (std::int32_t x = 0; x < kRingSize;) {
      if (!is_ring_pixel(x, y)) {
        ++x;
        continue;
      }
      const std::int32_t left = x;
      while (x < kRingSize && is_ring_pixel(x, y)) ++x;
      runs.push_back(PixelRun{y, left, x});
    }
  }
  return runs;
}

}  // namespace orvanta::shell
