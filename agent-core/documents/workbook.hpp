// The workbook readers behind read_spreadsheet: one per file kind, each handing the cells of a
// sheet to a SheetCells. Their error texts are their own and are worded by read_spreadsheet.
#pragma once

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "documents/sheet_cells.hpp"
#include "platform/file.hpp"

namespace orvanta::documents {

class Workbook {
 public:
  virtual ~Workbook() = default;
  // Every sheet's name, in workbook order.
  virtual const std::vector<std::string>& sheet_names() const = 0;
  // The cells of sheet `index`. Sheets are asked for in ascending order.
  virtual Status<> read_sheet(std::size_t index, SheetCells& cells, const std::stop_token& stop) = 0;
};

Result<std::unique_ptr<Workbook>> open_xlsx(const platform::File& file);
Result<std::unique_ptr<Workbook>> open_ods(const platform::File& file);
Result<std::unique_ptr<Workbook>> open_xls(const platform::File& file);

// The text of a spreadsheet error value, as the sheets show it.
std::string error_value_text(std::string_view stored);

}  // namespace orvanta::documents
