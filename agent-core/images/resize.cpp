// The triangle-filter resize, written as two separable passes in fixed point: the rows first
// (every output row a weighted sum of whole input rows), then the columns. Weights follow the
// usual separable resampler: an output pixel's centre maps to (i + 0.5) * in / out in the input,
// and when shrinking the filter is widened by that ratio so every input pixel counts.
//
// Both passes multiply 16-bit values by 14-bit weights and add pairs of products (SSE2's
// pmaddwd, two taps at a time); the portable loops below compute the very same sums, and serve
// the bytes at a row's end, 3-channel pictures and machines without SSE2.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#endif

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

constexpr int kRowShift = kWeightBits - kExtraBits;
constexpr int kColumnShift = kWeightBits + kExtraBits;

// One output row of the rows pass: the weighted sum of the input rows `taps` names, for the bytes
// [from, size) of a row, kept with kExtraBits more bits.
void sum_rows_portable(const Picture& picture, const Axis& rows, const Taps& taps, std::size_t from,
                       std::size_t size, std::uint16_t* out) {
  const std::size_t in_row = std::size_t{picture.width} * picture.channels;
  for (std::size_t i = from; i < size; ++i) {
    std::int32_t sum = 1 << (kRowShift - 1);
    for (std::uint32_t k = 0; k < taps.count; ++k) {
      sum += rows.weights[taps.weights + k] * picture.pixels[std::size_t{taps.first + k} * in_row + i];
    }
    out[i] = static_cast<std::uint16_t>(sum >> kRowShift);
  }
}

// The columns pass of one row, any number of channels; alpha is left out.
void sum_columns_portable(const std::uint16_t* row, std::size_t channels, std::size_t red,
                          const Axis& columns, std::uint32_t width, std::uint8_t* target) {
  const std::size_t blue = 2 - red;
  for (std::uint32_t x = 0; x < width; ++x) {
    const Taps& column = columns.taps[x];
    const std::uint16_t* source = row + std::size_t{column.first} * channels;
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

#if defined(__SSE2__)

// Two weights as one 32-bit lane: the first in the low half, as pmaddwd pairs them.
std::int32_t weight_pair(std::int32_t first, std::int32_t second) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(second) << 16) |
                                   (static_cast<std::uint32_t>(first) & 0xFFFFu));
}

// The rows pass, 16 bytes at a time; gives how many bytes it did (the rest go to the portable loop).
std::size_t sum_rows_sse2(const Picture& picture, const Axis& rows, const Taps& taps, std::size_t size,
                          std::uint16_t* out) {
  const std::size_t in_row = std::size_t{picture.width} * picture.channels;
  const std::uint8_t* base = picture.pixels.data() + std::size_t{taps.first} * in_row;
  const std::int32_t* weights = rows.weights.data() + taps.weights;
  const __m128i zero = _mm_setzero_si128();
  const __m128i rounding = _mm_set1_epi32(1 << (kRowShift - 1));
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    __m128i sum0 = rounding;
    __m128i sum1 = rounding;
    __m128i sum2 = rounding;
    __m128i sum3 = rounding;
    for (std::uint32_t k = 0; k < taps.count; k += 2) {
      const bool pair = k + 1 < taps.count;
      const __m128i w = _mm_set1_epi32(weight_pair(weights[k], pair ? weights[k + 1] : 0));
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + std::size_t{k} * in_row + i));
      const __m128i b =
          pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + std::size_t{k + 1} * in_row + i))
               : zero;
      // Bytes of the two rows side by side, widened to 16 bits: (a0, b0, a1, b1, ...).
      const __m128i low = _mm_unpacklo_epi8(a, b);
      const __m128i high = _mm_unpackhi_epi8(a, b);
      sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), w));
      sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), w));
      sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), w));
      sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), w));
    }
    const __m128i first = _mm_packs_epi32(_mm_srai_epi32(sum0, kRowShift), _mm_srai_epi32(sum1, kRowShift));
    const __m128i second = _mm_packs_epi32(_mm_srai_epi32(sum2, kRowShift), _mm_srai_epi32(sum3, kRowShift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), second);
  }
  return i;
}

// The weights of the columns pass in pairs, each pair repeated over the four lanes of a vector,
// and the same number of pairs for every output pixel (missing taps weigh 0).
struct ColumnPairs {
  std::size_t per_pixel = 0;
  std::vector<std::int32_t> lanes;  // per_pixel * 4 per output pixel
};

ColumnPairs column_pairs(const Axis& columns) {
  ColumnPairs plan;
  for (const Taps& taps : columns.taps)
    plan.per_pixel = std::max<std::size_t>(plan.per_pixel, (taps.count + 1) / 2);
  plan.lanes.reserve(columns.taps.size() * plan.per_pixel * 4);
  for (const Taps& taps : columns.taps) {
    const std::int32_t* weights = columns.weights.data() + taps.weights;
    for (std::size_t p = 0; p < plan.per_pixel; ++p) {
      const std::size_t k = p * 2;
      const std::int32_t first = k < taps.count ? weights[k] : 0;
      const std::int32_t second = k + 1 < taps.count ? weights[k + 1] : 0;
      plan.lanes.insert(plan.lanes.end(), 4, weight_pair(first, second));
    }
  }
  return plan;
}

// One output pixel of the columns pass: its four channels as 32-bit sums, shifted down.
__m128i column_sum(const std::uint16_t* row, std::uint32_t first, const std::int32_t* lanes,
                   std::size_t pairs) {
  const std::uint16_t* source = row + std::size_t{first} * 4;
  __m128i sum = _mm_set1_epi32(1 << (kColumnShift - 1));
  for (std::size_t p = 0; p < pairs; ++p, source += 8, lanes += 4) {
    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    // (r0, r1, g0, g1, b0, b1, a0, a1): each channel's pair of taps side by side.
    const __m128i channels = _mm_unpacklo_epi16(two, _mm_srli_si128(two, 8));
    sum = _mm_add_epi32(sum,
                        _mm_madd_epi16(channels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes))));
  }
  return _mm_srai_epi32(sum, kColumnShift);
}

// The columns pass of one row of 4-channel pixels, two output pixels at a time. The row holds
// per_pixel * 2 zero pixels past its end, read by taps whose weight is 0.
void sum_columns_sse2(const std::uint16_t* row, bool bgr, const Axis& columns, const ColumnPairs& plan,
                      std::uint32_t width, std::uint8_t* target) {
  const std::size_t pairs = plan.per_pixel;
  const std::int32_t* lanes = plan.lanes.data();
  for (std::uint32_t x = 0; x < width; x += 2, target += 6, lanes += 8 * pairs) {
    const bool both = x + 1 < width;
    __m128i left = column_sum(row, columns.taps[x].first, lanes, pairs);
    __m128i right = both ? column_sum(row, columns.taps[x + 1].first, lanes + 4 * pairs, pairs) : left;
    if (bgr) {
      left = _mm_shuffle_epi32(left, _MM_SHUFFLE(3, 0, 1, 2));
      right = _mm_shuffle_epi32(right, _MM_SHUFFLE(3, 0, 1, 2));
    }
    const __m128i words = _mm_packs_epi32(left, right);
    const __m128i bytes = _mm_packus_epi16(words, words);  // r0 g0 b0 a0 r1 g1 b1 a1
    std::uint64_t eight = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&eight), bytes);
    const std::uint64_t six = (eight & 0xFFFFFFu) | (((eight >> 32) & 0xFFFFFFu) << 24);
    std::memcpy(target, &six, both ? 6 : 3);
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define ORVANTA_RESIZE_AVX2 1

// The same two passes with AVX2, twice as wide, for processors that have it (chosen at run time).
__attribute__((target("avx2"))) std::size_t sum_rows_avx2(const Picture& picture, const Axis& rows,
                                                          const Taps& taps, std::size_t size,
                                                          std::uint16_t* out) {
  const std::size_t in_row = std::size_t{picture.width} * picture.channels;
  const std::uint8_t* base = picture.pixels.data() + std::size_t{taps.first} * in_row;
  const std::int32_t* weights = rows.weights.data() + taps.weights;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rounding = _mm256_set1_epi32(1 << (kRowShift - 1));
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    __m256i sum0 = rounding;
    __m256i sum1 = rounding;
    __m256i sum2 = rounding;
    __m256i sum3 = rounding;
    for (std::uint32_t k = 0; k < taps.count; k += 2) {
      const bool pair = k + 1 < taps.count;
      const __m256i w = _mm256_set1_epi32(weight_pair(weights[k], pair ? weights[k + 1] : 0));
      const __m256i a =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + std::size_t{k} * in_row + i));
      const __m256i b =
          pair ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + std::size_t{k + 1} * in_row + i))
               : zero;
      // Within each 128-bit half, as in the SSE2 loop.
      const __m256i low = _mm256_unpacklo_epi8(a, b);
      const __m256i high = _mm256_unpackhi_epi8(a, b);
      sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), w));
      sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), w));
      sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), w));
      sum3 = _mm256_add_epi32(sum3, _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), w));
    }
    // Bytes 0-7 and 16-23, then 8-15 and 24-31: put back in order.
    const __m256i first =
        _mm256_packs_epi32(_mm256_srai_epi32(sum0, kRowShift), _mm256_srai_epi32(sum1, kRowShift));
    const __m256i second =
        _mm256_packs_epi32(_mm256_srai_epi32(sum2, kRowShift), _mm256_srai_epi32(sum3, kRowShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                        _mm256_permute2x128_si256(first, second, 0x31));
  }
  return i;
}

// Two output pixels at once, one in each 128-bit half.
__attribute__((target("avx2"))) void sum_columns_avx2(const std::uint16_t* row, bool bgr, const Axis& columns,
                                                      const ColumnPairs& plan, std::uint32_t width,
                                                      std::uint8_t* target) {
  const std::size_t pairs = plan.per_pixel;
  const std::int32_t* lanes = plan.lanes.data();
  const __m256i rounding = _mm256_set1_epi32(1 << (kColumnShift - 1));
  for (std::uint32_t x = 0; x < width; x += 2, target += 6, lanes += 8 * pairs) {
    const bool both = x + 1 < width;
    const std::uint16_t* left = row + std::size_t{columns.taps[x].first} * 4;
    const std::uint16_t* right = both ? row + std::size_t{columns.taps[x + 1].first} * 4 : left;
    const std::int32_t* right_lanes = both ? lanes + 4 * pairs : lanes;
    __m256i sum = rounding;
    for (std::size_t p = 0; p < pairs; ++p) {
      const __m256i two = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left + p * 8))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + p * 8)), 1);
      const __m256i weights = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + p * 4))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(right_lanes + p * 4)), 1);
      const __m256i channels = _mm256_unpacklo_epi16(two, _mm256_srli_si256(two, 8));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(channels, weights));
    }
    sum = _mm256_srai_epi32(sum, kColumnShift);
    if (bgr) sum = _mm256_shuffle_epi32(sum, _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i bytes = _mm_packus_epi16(words, words);  // r0 g0 b0 a0 r1 g1 b1 a1
    std::uint64_t eight = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&eight), bytes);
    const std::uint64_t six = (eight & 0xFFFFFFu) | (((eight >> 32) & 0xFFFFFFu) << 24);
    std::memcpy(target, &six, both ? 6 : 3);
  }
}

bool has_avx2() {
  static const bool available = __builtin_cpu_supports("avx2") != 0;
  return available;
}

#endif
#endif
}  // namespace

namespace {

// Sizes `out` as a 3-channel picture of width x height, its memory reused.
void shape_rgb(Picture& out, std::uint32_t width, std::uint32_t height) {
  out.width = width;
  out.height = height;
  out.channels = 3;
  out.bgr = false;
  out.pixels.resize(std::size_t{width} * height * 3);
}

void copy_to_rgb(const Picture& picture, Picture& rgb) {
  shape_rgb(rgb, picture.width, picture.height);
  const std::size_t count = std::size_t{picture.width} * picture.height;
  const std::uint8_t* from = picture.pixels.data();
  std::uint8_t* to = rgb.pixels.data();
  const std::size_t red = picture.bgr ? 2 : 0;
  const std::size_t blue = 2 - red;
  for (std::size_t i = 0; i < count; ++i, from += picture.channels, to += 3) {
    to[0] = from[red];
    to[1] = from[1];
    to[2] = from[blue];
  }
}

}  // namespace

Picture to_rgb(const Picture& picture) {
  if (picture.channels == 3 && !picture.bgr) return picture;
  Picture rgb;
  copy_to_rgb(picture, rgb);
  return rgb;
}

Picture resize_to_rgb(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  Picture out;
  resize_to_rgb_into(picture, width, height, out);
  return out;
}

void resize_to_rgb_into(const Picture& picture, std::uint32_t width, std::uint32_t height, Picture& out) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (picture.width == 0 || picture.height == 0) {
    shape_rgb(out, width, height);
    std::fill(out.pixels.begin(), out.pixels.end(), std::uint8_t{0});
    return;
  }
  if (picture.width == width && picture.height == height) {
    copy_to_rgb(picture, out);
    return;
  }
  shape_rgb(out, width, height);

  const std::size_t channels = picture.channels;
  const std::size_t red = picture.bgr ? 2 : 0;
  const std::size_t in_row = std::size_t{picture.width} * channels;
  const Axis rows = axis_weights(picture.height, height);
  const Axis columns = axis_weights(picture.width, width);
#if defined(__SSE2__)
  const ColumnPairs plan = channels == 4 ? column_pairs(columns) : ColumnPairs{};
  // One resized row at the input's width, and the zero pixels the columns pass may read past it.
  std::vector<std::uint16_t> row(in_row + plan.per_pixel * 2 * 4, 0);
#else
  std::vector<std::uint16_t> row(in_row, 0);
#endif
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& taps = rows.taps[y];
    std::uint8_t* target = out.pixels.data() + std::size_t{y} * width * 3;
#if defined(__SSE2__)
#if defined(ORVANTA_RESIZE_AVX2)
    if (has_avx2()) {
      const std::size_t done_bytes = sum_rows_avx2(picture, rows, taps, in_row, row.data());
      sum_rows_portable(picture, rows, taps, done_bytes, in_row, row.data());
      if (channels == 4) {
        sum_columns_avx2(row.data(), picture.bgr, columns, plan, width, target);
        continue;
      }
      sum_columns_portable(row.data(), channels, red, columns, width, target);
      continue;
    }
#endif
    const std::size_t done_bytes = sum_rows_sse2(picture, rows, taps, in_row, row.data());
    sum_rows_portable(picture, rows, taps, done_bytes, in_row, row.data());
    if (channels == 4) {
      sum_columns_sse2(row.data(), picture.bgr, columns, plan, width, target);
      continue;
    }
#else
    sum_rows_portable(picture, rows, taps, 0, in_row, row.data());
#endif
    sum_columns_portable(row.data(), channels, red, columns, width, target);
  }
}

}  // namespace orvanta::images
