// The few records of an Excel 97-2003 workbook (BIFF8 inside a compound file) that the xls
// reader needs besides what the xls library gives: the cells that hold a boolean or an error
// (which the library gives as whole numbers), the cached text results of formulas, and how many cells each
// sheet claims, so that a file claiming more than the reader can hold fails before any of it is
// unpacked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace orvanta::documents {

struct XlsCell {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  std::string text;
};

struct XlsSheetRecords {
  std::string name;
  bool worksheet = true;             // false: a chart, macro or module sheet
  std::uint64_t claimed_cells = 0;   // rows times columns of its dimensions record
  std::vector<XlsCell> extra_cells;  // booleans, errors and formula texts, in record order
};

// The sheets of the workbook in the compound file `bytes`, in workbook order; empty for a
// workbook older than BIFF8 (the library alone reads those). Fails for a file that is not a
// compound file or whose structure is broken.
Result<std::vector<XlsSheetRecords>> read_xls_records(std::string_view bytes);

}  // namespace orvanta::documents
