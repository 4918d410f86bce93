// The triangle-filter resize, written as two separable passes in fixed point: the rows first
// (every output row a weighted sum of whole input rows, which the compiler vectorises), then the
// columns. Weights follow the usual separable resampler: an output pixel's centre maps to
// (i + 0.5) * in / out in the input, and when shrinking the filter is widened by that ratio so
// every input pixel counts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/picture.hpp"

namespace orvanta::images {
namespace {

constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;
// The intermediate rows keep this many bits below the 8 of a channel.
constexpr int kExtraBits = 6;

// The taps of one output pixel along one axis: input positions [first, first + count).
struct Taps {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::size_t weights = 0;  // offset of its weights in Axis::weights
};

struct Axis {
  std::vector<Taps> taps;
  std::vector<std::int32_t> weights;
};

double triangle(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

Axis axis_weights(std::uint32_t in, std::uint32_t out) {
  Axis axis;
  axis.taps.resize(out);
  const double ratio = static_cast<double>(in) / static_cast<double>(out);
  const double scale = std::max(ratio, 1.0);
  const double support = scale;  // a triangle of support 1, widened when shrinking
  std::vector<double> raw;
  for (std::uint32_t i = 0; i < out; ++i) {
    const double centre = (static_cast<double>(i) + 0.5) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(centre - support));
    auto right = static_cast<std::int64_t>(std::ceil(centre + support));
    left = std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(in) - 1);
    right = std::clamp<std::int64_t>(right, left + 1, static_cast<std::int64_t>(in));
    raw.clear();
    double sum = 0.0;
    for (std::int64_t p = left; p < right; ++p) {
      const double weight = triangle((static_cast<double>(p) + 0.5 - centre) / scale);
      raw.push_back(weight);
      sum += weight;
    }
    if (sum <= 0.0) {  // cannot happen for a sane size; the nearest input pixel then
      std::fill(raw.begin(), raw.end(), 0.0);
      raw[0] = 1.0;
      sum = 1.0;
    }
    Taps& taps = axis.taps[i];
    taps.first = static_cast<std::uint32_t>(left);
    taps.count = static_cast<std::uint32_t>(right - left);
    taps.weights = axis.weights.size();
    std::int32_t total = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < raw.size(); ++k) {
      const auto fixed = static_cast<std::int32_t>(std::lround(raw[k] / sum * kWeightOne));
      axis.weights.push_back(fixed);
      total += fixed;
      if (fixed > axis.weights[taps.weights + largest]) largest = k;
    }
    // The weights sum to exactly one, so a flat picture stays flat.
    axis.weights[taps.weights + largest] += kWeightOne - total;
  }
  return axis;
}

}  // namespace

Picture to_rgb(const Picture& picture) {
  if (picture.channels == 3 && !picture.bgr) return picture;
  Picture rgb;
  rgb.width = picture.width;
  rgb.height = picture.height;
  rgb.channels = 3;
  const std::size_t count = std::size_t{picture.width} * picture.height;
  rgb.pixels.resize(count * 3);
  const std::uint8_t* from = picture.pixels.data();
  std::uint8_t* to = rgb.pixels.data();
  const std::size_t red = picture.bgr ? 2 : 0;
  const std::size_t blue = 2 - red;
  for (std::size_t i = 0; i < count; ++i, from += picture.channels, to += 3) {
    to[0] = from[red];
    to[1] = from[1];
    to[2] = from[blue];
  }
  return rgb;
}

Picture resize_to_rgb(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  Picture out;
  out.width = width;
  out.height = height;
  out.channels = 3;
  out.pixels.assign(std::size_t{width} * height * 3, 0);
  if (picture.width == 0 || picture.height == 0) return out;
  if (picture.width == width && picture.height == height) return to_rgb(picture);

  const std::size_t channels = picture.channels;
  const std::size_t red = picture.bgr ? 2 : 0;
  const std::size_t blue = 2 - red;
  const std::size_t in_row = std::size_t{picture.width} * channels;
  const Axis rows = axis_weights(picture.height, height);
  const Axis columns = axis_weights(picture.width, width);

  std::vector<std::int32_t> sum(in_row);
  std::vector<std::uint16_t> row(in_row);  // one resized row at the input's width
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows: a weighted sum of whole input rows.
    const Taps& taps = rows.taps[y];
    std::fill(sum.begin(), sum.end(), 0);
    for (std::uint32_t k = 0; k < taps.count; ++k) {
      const std::int32_t weight = rows.weights[taps.weights + k];
      const std::uint8_t* source = picture.pixels.data() + std::size_t{taps.first + k} * in_row;
      std::int32_t* target = sum.data();
      for (std::size_t i = 0; i < in_row; ++i) target[i] += weight * source[i];
    }
    constexpr int kRowShift = kWeightBits - kExtraBits;
    for (std::size_t i = 0; i < in_row; ++i) {
      row[i] = static_cast<std::uint16_t>((sum[i] + (1 << (kRowShift - 1))) >> kRowShift);
    }
    // Columns: each output pixel a weighted sum of its neighbours in that row; alpha is left out.
    std::uint8_t* target = out.pixels.data() + std::size_t{y} * width * 3;
    constexpr int kColumnShift = kWeightBits + kExtraBits;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& column = columns.taps[x];
      const std::uint16_t* source = row.data() + std::size_t{column.first} * channels;
      const std::int32_t* weights = columns.weights.data() + column.weights;
      std::int32_t r = 1 << (kColumnShift - 1);
      std::int32_t g = r;
      std::int32_t b = r;
      for (std::uint32_t k = 0; k < column.count; ++k, source += channels) {
        r += weights[k] * source[red];
        g += weights[k] * source[1];
        b += weights[k] * source[blue];
      }
      target[0] = static_cast<std::uint8_t>(std::min(r >> kColumnShift, 255));
      target[1] = static_cast<std::uint8_t>(std::min(g >> kColumnShift, 255));
      target[2] = static_cast<std::uint8_t>(std::min(b >> kColumnShift, 255));
      target += 3;
    }
  }
  return out;
}

}  // namespace orvanta::images
