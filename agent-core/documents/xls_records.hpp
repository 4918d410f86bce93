// Workbooks of the Excel 97-2003 kind in their BIFF8 form, read from the records themselves: the
// compound file, the sheet list, the shared strings and each sheet's cell records, walked one by
// one into a SheetCells. A sheet thus costs what its cells cost, whatever range it claims, and
// every kind of value a cell record carries is read (formula results included).
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "documents/shared_strings.hpp"
#include "documents/sheet_cells.hpp"

namespace orvanta::documents {

struct XlsSheetEntry {
  std::string name;
  bool worksheet = true;     // false: a chart, macro or module sheet
  std::uint32_t offset = 0;  // where its records start in the workbook stream
};

class XlsBook {
 public:
  // The BIFF8 workbook in the compound file `bytes`; none for a workbook older than BIFF8.
  // Fails for a file that is not a compound file, whose structure is broken, or that is
  // protected by a password.
  static Result<std::optional<XlsBook>> open(std::string_view bytes);

  // Every sheet, in workbook order.
  const std::vector<XlsSheetEntry>& sheets() const { return sheets_; }
  // Hands the cells of sheet `index` that hold a value to `cells`.
  Status<> read_sheet(std::size_t index, SheetCells& cells, const std::stop_token& stop) const;

 private:
  std::string stream_;
  std::vector<XlsSheetEntry> sheets_;
  SharedStrings strings_;
};

}  // namespace orvanta::documents
