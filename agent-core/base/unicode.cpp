#include "base/unicode.hpp"

#include <algorithm>
#include <iterator>
#include <span>

#include "base/unicode_tables.hpp"

namespace orvanta::unicode {
namespace {

bool in_ranges(std::span<const tables::Range> ranges, char32_t c) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                      [](char32_t value, const tables::Range& r) { return value < r.first; });
  return after != ranges.begin() && c <= std::prev(after)->last;
}

CaseMapping map_case(std::span<const tables::CaseRun> runs, std::span<const tables::CaseSequence> sequences,
                     char32_t c) {
  const auto sequence =
      std::lower_bound(sequences.begin(), sequences.end(), c,
                       [](const tables::CaseSequence& s, char32_t value) { return s.from < value; });
  if (sequence != sequences.end() && sequence->from == c) {
    return {{sequence->to[0], sequence->to[1], sequence->to[2]}, sequence->to[2] != 0 ? 3u : 2u};
  }
  const auto after = std::upper_bound(
      runs.begin(), runs.end(), c, [](char32_t value, const tables::CaseRun& r) { return value < r.first; });
  if (after != runs.begin()) {
    const tables::CaseRun& run = *std::prev(after);
    const char32_t offset = c - run.first;
    if (offset % run.stride == 0 && offset / run.stride < run.count) {
      return {{static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta), 0, 0}, 1};
    }
  }
  return {{c, 0, 0}, 1};
}

}  // namespace

GeneralCategory general_category(char32_t c) {
  if (c > 0x10FFFF) return GeneralCategory::Cn;
  // The last run that starts at or before c.
  const tables::CategoryRun key = (static_cast<std::uint32_t>(c) << 5) | 31u;
  const auto after = std::upper_bound(tables::general_category.begin(), tables::general_category.end(), key);
  return static_cast<GeneralCategory>(*std::prev(after) & 31u);
}

bool is_white_space(char32_t c) { return in_ranges(tables::white_space, c); }

bool is_cased(char32_t c) { return in_ranges(tables::cased, c); }

bool is_case_ignorable(char32_t c) { return in_ranges(tables::case_ignorable, c); }

CaseMapping lower(char32_t c) { return map_case(tables::lower_runs, tables::lower_sequences, c); }

CaseMapping upper(char32_t c) { return map_case(tables::upper_runs, tables::upper_sequences, c); }

}  // namespace orvanta::unicode
