// The spreadsheet tests' fixture: workbooks written into a fresh folder and read back.
#pragma once

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "documents/tests/xls_fixture.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::documents {

using testing::XlsxSheet;

constexpr std::size_t kRows = 5000;
// One below the largest value, because read_spreadsheet adds 1 to the limit, and SIZE_MAX would
// wrap to 0 there.
constexpr std::size_t kNoLimit = SIZE_MAX - 1;

// cell("A1", "0", "s") gives <c r="A1" t="s"><v>0</v></c>; with an empty type the t attribute is
// left out. Nothing is escaped.
inline std::string cell(const std::string& ref, const std::string& value, const std::string& type = "") {
  return "<c r=\"" + ref + "\"" + (type.empty() ? "" : " t=\"" + type + "\"") + "><v>" + value + "</v></c>";
}

// The xlsx, ods and xls helpers each build a workbook in memory, write it under a fixed name in
// the test's folder and read it back through read. A second call of the same helper therefore
// replaces the first one's file. All readings share one stop source, so once a test requests a
// stop, later readings in it see the stop too.
class SpreadsheetTest : public ::testing::Test {
 protected:
  Result<std::string> read(const std::string& path, WorkbookKind kind, const std::string& sheet = "",
                           std::size_t text_limit = kNoLimit) {
    Result<platform::File, int> file = platform::File::open_for_reading(path);
    // A file that cannot be opened gives the system's text alone, without the spreadsheet prefix.
    if (!file) return fail(platform::os_error_text(file.error()));
    return read_spreadsheet(*file, kind, sheet, kRows, text_limit, stop.get_token());
  }
  Result<std::string> xlsx(const std::vector<XlsxSheet>& sheets, const std::vector<std::string>& shared = {},
                           const std::string& sheet = "", std::size_t text_limit = kNoLimit) {
    const std::string path = dir.at("book.xlsx");
    testing::write_zip(path, testing::xlsx_entries(sheets, shared));
    return read(path, WorkbookKind::Xlsx, sheet, text_limit);
  }
  Result<std::string> ods(const std::string& tables, const std::string& sheet = "",
                          std::size_t text_limit = kNoLimit) {
    const std::string path = dir.at("book.ods");
    testing::write_zip(path, testing::ods_entries(tables));
    return read(path, WorkbookKind::Ods, sheet, text_limit);
  }

  Result<std::string> xls(const std::vector<testing::XlsFixtureSheet>& sheets,
                          const std::string& globals = "", const std::string& sheet = "",
                          std::size_t text_limit = kNoLimit) {
    // The sheets and globals become a workbook stream, which is then wrapped in a compound file,
    // the container of the xls format.
    const std::string path =
        dir.write("book.xls", testing::compound_file(testing::xls_workbook_stream(sheets, globals)));
    return read(path, WorkbookKind::Xls, sheet, text_limit);
  }
  // The answer or the failure, for a test run in a child process.
  static std::string either(const Result<std::string>& text) {
    // A child process can hand back only bytes, so success and failure are folded into one string,
    // told apart by the "error: " prefix.
    return text ? *text : "error: " + text.error();
  }

  testing::TempDir dir;
  std::stop_source stop;
};

}  // namespace orvanta::documents
