// Which pixels of the ring's window belong to the ring's outline: the red border with its white
// outline, and the dot at the centre. A window that cannot be see-through is cut to this shape,
// so that only the ring covers what lies below.
#pragma once

#include <cstdint>
#include <vector>

namespace orvanta::shell {

// One row's run of ring pixels: columns [left, right) of row y, in window pixels.
struct PixelRun {
  std::int32_t y = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;

  bool operator==(const PixelRun&) const = default;
};

// Whether the pixel (x, y) of the kRingSize square window is part of the ring's outline.
bool is_ring_pixel(std::int32_t x, std::int32_t y);

// The outline's pixels as runs, row by row from the top, each row's runs from the left.
std::vector<PixelRun> ring_outline_runs();

}  // namespace orvanta::shell
