// Unicode character properties, from tables generated out of the Unicode Character Database
// (unicode_tables.cpp), so that every system maps and classifies characters alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvanta::unicode {

// The general categories, in their conventional numbering; Cn also stands for unassigned.
// clang-format off
enum class GeneralCategory : std::uint8_t {
  Cn, Lu, Ll, Lt, Lm, Lo, Mn, Me, Mc, Nd, Nl, No, Zs, Zl, Zp,
  Cc, Cf, Co, Cs, Pd, Ps, Pe, Pc, Po, Sm, Sc, Sk, So, Pi, Pf
};
// clang-format on

// Cn above U+10FFFF.
GeneralCategory general_category(char32_t c);

bool is_white_space(char32_t c);
bool is_cased(char32_t c);
bool is_case_ignorable(char32_t c);

// The full case mapping of one code point on its own: one to three code points.
struct CaseMapping {
  std::array<char32_t, 3> chars;
  std::size_t size;
};

// The full lower (upper) case mapping of a code point without context, as the root locale has
// it: İ lowers to i and a combining dot, ß uppers to SS. Σ lowers to σ here; the final sigma
// depends on the text around it (text::to_lower).
CaseMapping lower(char32_t c);
CaseMapping upper(char32_t c);

}  // namespace orvanta::unicode
