// The shapes of the Unicode tables in unicode_tables.cpp, which tools/unicode generates from the
// Unicode Character Database; base/unicode.cpp reads them.
#pragma once

#include <cstdint>
#include <span>

namespace orvanta::unicode::tables {

// Code points first..last (inclusive) have the property.
struct Range {
  char32_t first;
  char32_t last;
};

// From `first << 5` (the first code point of a run) up to the next run, the general category is
// `packed & 31`, numbered as GeneralCategory is.
using CategoryRun = std::uint32_t;

// The code points first, first + stride, ... (count of them) map to themselves plus delta.
struct CaseRun {
  char32_t first;
  std::uint16_t count;
  std::uint8_t stride;
  std::int32_t delta;
};

// A code point whose full case mapping is two or three code points (the rest of `to` is 0).
struct CaseSequence {
  char32_t from;
  char32_t to[3];
};

extern const std::span<const CategoryRun> general_category;
extern const std::span<const Range> white_space;
extern const std::span<const Range> cased;
extern const std::span<const Range> case_ignorable;
extern const std::span<const CaseRun> lower_runs;
extern const std::span<const CaseSequence> lower_sequences;
extern const std::span<const CaseRun> upper_runs;
extern const std::span<const CaseSequence> upper_sequences;

}  // namespace orvanta::unicode::tables
