// Spreadsheet text: a heading line per chosen sheet, then its used range row by row.
#include <algorithm>

#include "base/text.hpp"
#include "documents/document_text.hpp"
#include "documents/workbook.hpp"

namespace orvanta::documents {
namespace {

// Turns a workbook into text. The kind picks the reader that opens the file, the sheet names are
// narrowed to the chosen ones, and each chosen sheet is read into its own SheetCells before its
// heading and rows go to the one TextBuilder that all sheets share. A failure or a stop at any
// sheet gives an error text and drops what earlier sheets had added. The extension functions
// compare exactly, so they expect lower case without the dot.
Result<std::unique_ptr<Workbook>> open_workbook(const platform::File& file, WorkbookKind kind) {
  switch (kind) {
    case WorkbookKind::Xlsx: return open_xlsx(file);
    case WorkbookKind::Ods: return open_ods(file);
    case WorkbookKind::Xls: return open_xls(file);
  }
  // Each case returns, so only a value outside the enumeration gets here.
  return fail("unknown kind of workbook");
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) {
    if (!all.empty()) all += ", ";
    all += name;
  }
  return all;
}

}  // namespace

std::optional<WorkbookKind> workbook_kind(std::string_view extension) {
  if (extension == "xlsx" || extension == "xlsm") return WorkbookKind::Xlsx;
  if (extension == "ods") return WorkbookKind::Ods;
  if (extension == "xls") return WorkbookKind::Xls;
  return std::nullopt;
}

std::string open_failure_text(std::string_view extension, std::string system_text) {
  // An extension that matches none of these gets the system's text without a prefix.
  if (extension == "docx") return std::string(kWordFailure) + system_text;
  if (workbook_kind(extension)) return std::string(kSpreadsheetFailure) + system_text;
  if (extension == "pdf") return std::string(kPdfFailure) + system_text;
  return system_text;
}

std::string error_value_text(std::string_view stored) {
  // A cell still waiting for its data is shown as the one error of that kind.
  if (stored == "#GETTING_DATA") return "#DATA!";
  return std::string(stored);
}

Result<std::string> read_spreadsheet(const platform::File& file, WorkbookKind kind, std::string_view sheet,
                                     std::size_t row_limit, std::size_t text_limit,
                                     const std::stop_token& stop) {
  Result<std::unique_ptr<Workbook>> workbook = open_workbook(file, kind);
  if (!workbook) return fail(std::string(kSpreadsheetFailure) + workbook.error());
  const std::vector<std::string>& names = (*workbook)->sheet_names();
  // Every workbook has a sheet: one that lists none is damaged.
  if (names.empty()) return fail(std::string(kSpreadsheetFailure) + "the workbook lists no sheets");
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // An empty name chooses every sheet; otherwise the match is exact, case included.
    if (sheet.empty() || names[i] == sheet) chosen.push_back(i);
  }
  if (chosen.empty()) {
    return fail("There is no sheet '" + std::string(sheet) + "'. The sheets: " + joined(names) + ".");
  }

  TextBuilder out(text_limit);
  for (const std::size_t index : chosen) {
    if (stop.stop_requested()) return fail(std::string(kStoppedText));
    const std::string heading = "## " + names[index] + "\n";
    const std::size_t heading_chars = text::char_count(heading);
    // What cell text can still reach the kept characters, once the heading is written.
    const std::size_t room = out.full() ? 0 : out.limit() + 1 - out.chars();
    // With a limit of 100, 40 characters written and a heading of 10, room is 61 and the cells get
    // 51, one more than fits. The comparison keeps the unsigned subtraction from wrapping when the
    // heading alone uses up the room.
    SheetCells cells(row_limit, room > heading_chars ? room - heading_chars : 0);
    if (Status<> read = (*workbook)->read_sheet(index, cells, stop); !read) {
      // A stop is passed on unwrapped, so that callers can still compare the error with
      // kStoppedText.
      if (read.error() == kStoppedText) return fail(read.error());
      return fail("Sheet '" + names[index] + "' could not be read: " + read.error());
    }
    out.append(heading, heading_chars);
    cells.write_rows(out);
  }
  return out.take();
}

}  // namespace orvanta::documents
