/*
 * Checks how xlsx, ods and xls workbooks turn into plain text: a "## name" heading for each sheet,
 * then rows with tabs between cells. Most tests build a small workbook in a temporary folder with
 * the fixture, read it back and compare the whole text or the exact error. Two tests work below
 * that level, on SheetCells with TextBuilder and on number_text. The tests with huge ranges or
 * repeats pass a limit and compare only what truncate_text leaves, since the reader may stop
 * keeping text beyond it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "base/text_cuts.hpp"
#include "documents/shared_strings.hpp"
#include "documents/sheet_cells.hpp"
#include "documents/tests/spreadsheet_fixture.hpp"
#include "documents/tests/xls_fixture.hpp"

namespace orvanta::documents {
namespace {
using testing::XlsxSheet;

// One row holds a cell of each type. The shared string index 0 becomes "Name", 2.0 loses its
// fraction, the boolean 1 becomes true, and 45292 stays a number because no date style is
// involved. The phonetic run in rPh and the formula in f must not reach the text. L1 has a style
// but no value, so it adds no column and the line ends right after K1.
TEST_F(SpreadsheetTest, XlsxCellsOfEveryKind) {
  const std::string row =
      "<row r=\"1\">" + cell("A1", "0", "s") + cell("B1", "0.1") + cell("C1", "2.0") + cell("D1", "1", "b") +
      cell("E1", "#DIV/0!", "e") + cell("F1", "45292") + cell("G1", "-3") +
      cell("H1", "2024-01-01T00:00:00", "d") +
      "<c r=\"I1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r><rPh><t>x</t></rPh></is></c>" +
      "<c r=\"J1\" t=\"str\"><f>A1&amp;\"!\"</f><v>caf\xC3\xA9 &amp; co</v></c>" + cell("K1", "1e21") +
      "<c r=\"L1\" s=\"3\"/></row>";
  const Result<std::string> text = xlsx({{"Data", row}}, {"Name"});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "## Data\nName\t0.1\t2\ttrue\t#DIV/0!\t45292\t-3\t2024-01-01T00:00:00\tinline\tcaf\xC3\xA9 & "
            "co\t1000000000000000000000\n");
}

// The text starts at the first used row and column, not at A1, and gaps inside the range stay
// visible.
TEST_F(SpreadsheetTest, TheUsedRangeKeepsEmptyRowsAndColumnsInside) {
  const std::string rows = "<row r=\"2\">" + cell("C2", "1") + "</row><row r=\"4\">" + cell("B4", "2") +
                           cell("E4", "3") + "</row>";
  // The cells C2, B4 and E4 span columns B to E and rows 2 to 4. Each line therefore has three
  // tabs, row 3 is three tabs alone, and neither row 1 nor column A appears.
  EXPECT_EQ(*xlsx({{"S", rows}}), "## S\n\t1\t\t\n\t\t\t\n2\t\t\t3\n");
  // Cells without r take the next column and row.
  EXPECT_EQ(*xlsx({{"S", "<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>"}}),
            "## S\n1\t2\n3\t\n");
}

// 5000 rows are written in full, and the row after them is replaced by a note that counts what was
// left out. Testing 5000 and 5001 pins both sides of the boundary.
TEST_F(SpreadsheetTest, RowLimitAndItsNote) {
  auto rows = [](int count) {
    std::string data;
    for (int i = 1; i <= count; ++i)
      data += "<row r=\"" + std::to_string(i) + "\">" + cell("A" + std::to_string(i), "1") + "</row>";
    return data;
  };
  std::string five_thousand = "## S\n";
  for (int i = 0; i < 5000; ++i) five_thousand += "1\n";
  EXPECT_EQ(*xlsx({{"S", rows(5000)}}), five_thousand);
  EXPECT_EQ(*xlsx({{"S", rows(5001)}}), five_thousand + "\u2026[1 more rows]\n");
}

// A sheet name must match exactly, including case, and a wrong name is answered with the list of
// sheets. An empty sheet still gives its heading.
TEST_F(SpreadsheetTest, SheetChoiceAndFailures) {
  const std::vector<XlsxSheet> sheets = {{"Sheet1", "<row r=\"1\">" + cell("A1", "1") + "</row>"},
                                         {"Empty", ""}};
  EXPECT_EQ(*xlsx(sheets), "## Sheet1\n1\n## Empty\n");
  EXPECT_EQ(*xlsx(sheets, {}, "Empty"), "## Empty\n");
  EXPECT_EQ(xlsx(sheets, {}, "sheet1").error(), "There is no sheet 'sheet1'. The sheets: Sheet1, Empty.");
  // A sheet that cannot be read fails the whole call, also when an earlier sheet was fine.
  const std::vector<XlsxSheet> broken = {{"Good", ""}, {"Bad", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"}};
  // rfind with position 0 can match only at the start, so this compares the beginning of the
  // message and leaves the rest open.
  EXPECT_EQ(
      xlsx(broken).error().rfind("Sheet 'Bad' could not be read: the end tag </row> does not match <c>", 0),
      0u);
  EXPECT_EQ(xlsx({{"S", cell("A1", "9", "s")}}).error(),
            "Sheet 'S' could not be read: a cell refers to the shared string 9, which the workbook lacks");
  // XFD is column 16384 (24 * 676 + 6 * 26 + 4), so XFE is the first column outside the grid.
  EXPECT_EQ(xlsx({{"S", cell("XFE1", "1")}}).error(),
            "Sheet 'S' could not be read: the cell XFE1 lies outside the largest sheet (A1 to XFD1048576)");
  // The content begins with the letters of a zip signature but is no archive, so the failure has
  // to come from opening it and not from a missing sheet.
  const std::string path = dir.write("fake.xlsx", "PK but not really");
  EXPECT_EQ(read(path, WorkbookKind::Xlsx).error().rfind("This spreadsheet could not be read: ", 0), 0u);
}

TEST_F(SpreadsheetTest, AChartSheetGivesItsHeadingOnly) {
  const std::vector<XlsxSheet> sheets = {{"Chart", "", true},
                                         {"Data", "<row r=\"1\">" + cell("A1", "7") + "</row>"}};
  EXPECT_EQ(*xlsx(sheets), "## Chart\n## Data\n7\n");
}

// A range from A1 to XFD1048576 with two real cells costs what those cells cost, and the answer
// kept is the one the whole text would give.
TEST_F(SpreadsheetTest, AHugeSparseRangeIsCheapAndCutTheSame) {
  const std::string rows = "<row r=\"1\">" + cell("A1", "0", "s") + "</row><row r=\"1048576\">" +
                           cell("XFD1048576", "1") + "</row>";
  // Passing the limit lets the reader drop cells and tabs that could not be shown. Without it,
  // each row would cost 16383 tabs.
  const Result<std::string> text = xlsx({{"Wide", rows}}, {"first"}, "", text::kTextAnswerLimit);
  ASSERT_TRUE(text) << text.error();
  std::string expected = "## Wide\nfirst";
  // A row of 16384 columns has 16383 tabs. Four of them with the heading and "first" make 13 + 4 *
  // 16384 = 65549 characters, and the comparison holds only while that reaches past what
  // truncate_text keeps.
  for (int row = 0; row < 4; ++row) expected += std::string(16383, '\t') + "\n";
  EXPECT_TRUE(text::truncate_text(*text) == text::truncate_text(expected));
  // Equality after the cut would also hold for a reader that wrote far too much, so the raw size
  // is bounded separately.
  EXPECT_LT(text->size(), 2 * text::kTextAnswerLimit);
}

// Cells in any order, kept sparse with any budget, give the text the whole sheet gives, once cut.
TEST(SheetCells, KeepingOnlyWhatCanBeShownChangesNoAnswer) {
  // A fixed seed repeats the same rounds on each run, so the round number printed with a failure
  // is enough to find the case again.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    // The row limit is 1 to 12 while rows go up to 19, so many rounds have cells beyond it and
    // others do not.
    const std::size_t row_limit = 1 + random() % 12;
    const std::size_t limit = random() % 60;
    SheetCells whole(row_limit, SIZE_MAX);
    // The budget is one more than the limit, because a text of limit + 1 characters is the
    // shortest that shows something had to be cut.
    SheetCells kept(row_limit, limit + 1);
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      // Only 20 rows by 6 columns are drawn from, so the same position can come up twice and cells
      // arrive out of order. Both objects get the same sequence, so they must settle repeats
      // alike.
      const auto row = static_cast<std::uint32_t>(random() % 20);
      const auto column = static_cast<std::uint32_t>(random() % 6);
      // The length is 0 to 3, so empty values are part of the test as well.
      const std::string value = std::string(random() % 4, static_cast<char>('a' + random() % 26));
      whole.add(row, column, value);
      kept.add(row, column, value);
    }
    // SIZE_MAX - 1 is the largest limit for which limit + 1 does not wrap to 0.
    TextBuilder all(SIZE_MAX - 1);
    whole.write_rows(all);
    TextBuilder some(limit);
    kept.write_rows(some);
    const std::string full = all.take();
    const std::string cut = some.take();
    // The first limit + 1 characters must agree. substr from position 0 is also valid when a text
    // is shorter than that.
    EXPECT_EQ(full.substr(0, limit + 1), cut.substr(0, limit + 1)) << round;
    // A text that stays within the limit must be complete. With a limit of 10, a result of 10
    // characters has to equal the full text, while one of 11 may have lost its tail.
    EXPECT_TRUE(cut.size() > limit || cut == full) << round;
  }
}

// The digits are the fewest that stand for the same double, so 0.1 shows no binary rounding tail.
// Large and small values are written out with zeros: 1.25e-7 becomes 0.000000125.
TEST(NumberText, ShortestDecimalWithoutExponent) {
  EXPECT_EQ(number_text(0.1), "0.1");
  EXPECT_EQ(number_text(2.0), "2");
  EXPECT_EQ(number_text(-1.5), "-1.5");
  EXPECT_EQ(number_text(45292.5), "45292.5");
  EXPECT_EQ(number_text(1e21), "1000000000000000000000");
  EXPECT_EQ(number_text(1.25e-7), "0.000000125");
}

// The first row has seven columns up to the error cell, and the 16000 empty cells after it add
// none. The 1048573 empty rows at the end add no lines either, although 1 + 2 + 1048573 fills the
// grid exactly. The annotation is left out, text:s with a count of 2 gives two spaces, and the
// second paragraph starts a new line inside its cell. The error cell shows its text, not its value
// 0.
TEST_F(SpreadsheetTest, OdsCellsRepeatsAndTypes) {
  const std::string table =
      "<table:table table:name=\"Calc\"><table:table-column table:number-columns-repeated=\"3\"/>"
      "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"0.1\"/>"
      "<table:table-cell office:value-type=\"string\"><text:p>two<text:s "
      "text:c=\"2\"/>words</text:p><text:p>line</text:p>"
      "<office:annotation><text:p>note</text:p></office:annotation></table:table-cell>"
      "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-01\"/>"
      "<table:table-cell table:number-columns-repeated=\"2\"/>"
      "<table:table-cell office:value-type=\"float\" office:value=\"0\" "
      "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
      "table:number-columns-repeated=\"2\" "
      "office:value-type=\"float\" office:value=\"7\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048573\"><table:table-cell "
      "table:number-columns-repeated=\"1024\"/></table:table-row>"
      "</table:table><table:table table:name=\"Empty\"/>";
  const Result<std::string> text = ods(table);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "## Calc\n0.1\ttwo  "
            "words\nline\ttrue\t2024-01-01\t\t\t#DIV/0!\n7\t7\t\t\t\t\t\n7\t7\t\t\t\t\t\n## Empty\n");
  EXPECT_EQ(*ods(table, "Empty"), "## Empty\n");
  EXPECT_EQ(ods(table, "calc").error(), "There is no sheet 'calc'. The sheets: Calc, Empty.");
}

TEST_F(SpreadsheetTest, OdsRepeatsReachTheTextOnlyAsFarAsItIsKept) {
  // A million rows of values claimed by one element fail; far fewer are cheap and cut the same.
  const std::string million =
      "<table:table table:name=\"T\"><table:table-row "
      "table:number-rows-repeated=\"1048577\"><table:table-cell "
      "office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>";
  // The repeat count 1048577 is one more than the largest row number, so a single element already
  // breaks the bound.
  EXPECT_EQ(ods(million).error(), "Sheet 'T' could not be read: the sheet reaches beyond row 1048576");
  const std::string many =
      "<table:table table:name=\"T\"><table:table-row "
      "table:number-rows-repeated=\"1000000\"><table:table-cell "
      "table:number-columns-repeated=\"16384\" office:value-type=\"float\" "
      "office:value=\"1\"/></table:table-row></table:table>";
  // This element stands for 1000000 * 16384 cells, more than 16 billion, so the read finishes only
  // if repeats are not expanded beyond the limit.
  const Result<std::string> text = ods(many, "", text::kTextAnswerLimit);
  ASSERT_TRUE(text) << text.error();
  std::string row;
  // One row is 16384 ones with 16383 tabs between them, 32767 characters. Four such rows stand for
  // the million, since only the part before the cut is compared.
  for (int i = 0; i < 16384; ++i) row += i == 0 ? "1" : "\t1";
  EXPECT_TRUE(text::truncate_text(*text) ==
              text::truncate_text("## T\n" + row + "\n" + row + "\n" + row + "\n" + row));
}

TEST_F(SpreadsheetTest, XlsCellsIncludingBooleansAndErrors) {
  const Result<std::string> text = read(ORVANTA_TEST_DATA "/sample.xls", WorkbookKind::Xls);
  ASSERT_TRUE(text) << text.error();
  const std::string expected =
      "## "
      "Sheet1\nname\tcount\tratio\tok\tbad\t\nCaf\xC3\xA9\t2\t0.1\ttrue\t#DIV/0!\t\nB\t-7\t2.5\tfalse\t#N/"
      "A\t\n"
      "\t\t\t\t\t45292\n## Other\nonly\t\nfiller text 0\t0\n";
  // Only the beginning is compared, because the second sheet of the sample goes on after these
  // lines.
  EXPECT_EQ(text->substr(0, expected.size()), expected);
  EXPECT_EQ(read(ORVANTA_TEST_DATA "/sample.xls", WorkbookKind::Xls, "other").error(),
            "There is no sheet 'other'. The sheets: Sheet1, Other.");
  // The file is longer than the 512-byte header a compound file starts with but lacks its
  // signature.
  const std::string fake = dir.write("fake.xls", std::string(600, 'x'));
  EXPECT_EQ(read(fake, WorkbookKind::Xls).error(),
            "This spreadsheet could not be read: it is not an Excel 97-2003 workbook");
}

TEST_F(SpreadsheetTest, XlsCellRecordsOfEveryKindAndFormulaResults) {
  using namespace testing;
  // In an RK value, bit 1 marks a whole number in the upper 30 bits and bit 0 a division by 100.
  // With both bits clear, the value is the upper half of a double. So 1234 shifted left by 2 with
  // both bits set reads as 1234 / 100 = 12.34.
  const std::uint32_t one = (1u << 2) | 2;            // RK: the whole number 1
  const std::uint32_t one_and_a_half = 0x3FF80000;    // RK: the upper half of 1.5
  const std::uint32_t hundredths = (1234u << 2) | 3;  // RK: 1234 hundredths
  // xls_string_result must directly follow the formula in column 4, because the text of that
  // result comes in a record of its own. The formula in column 12 has an empty text as its result
  // and still counts as a cell, which is why the expected line ends with a tab.
  const std::string row =
      xls_rk(0, 0, one) + xls_number(0, 1, 2) + xls_formula_number(0, 2, 3) +
      xls_formula_number(0, 3, 1.0 / 3) + xls_formula_other(0, 4, 0) + xls_string_result("ab") +
      xls_formula_other(0, 5, 1, 1) + xls_formula_other(0, 6, 2, 0x07) + xls_shared(0, 7, 1) +
      xls_mulrk(0, 8, {one_and_a_half, hundredths}) + xls_bool_err(0, 10, 0, false) +
      xls_bool_err(0, 11, 0x2A, true) + xls_formula_other(0, 12, 3) + xls_formula_other(1, 0, 0);
  const Result<std::string> text = xls({{"S", row}}, xls_sst({"x", "caf\xE9"}));
  ASSERT_TRUE(text) << text.error();
  // A text result whose STRING record never comes is no value.
  EXPECT_EQ(*text,
            "## S\n1\t2\t3\t0.3333333333333333\tab\ttrue\t#DIV/0!\tcaf\xC3\xA9\t1.5\t12.34\tfalse\t#N/A\t\n");
}

TEST_F(SpreadsheetTest, XlsSharedStringsRunOnAcrossContinueRecords) {
  using namespace testing;
  // "ab" in one byte per character, then on in the CONTINUE record in two: "c" and "é".
  const std::string sst =
      xls_record(0x00FC, le32(2) + le32(2) + le16(4) + '\0' + "ab") +
      xls_record(0x003C, std::string("\x01", 1) + "c" + '\0' + "\xE9" + '\0' + le16(1) + '\0' + "z");
  // The first string's count of 4 covers both records. The CONTINUE record starts with a new flag
  // byte that switches to two bytes per character, and a reader that took it for text would shift
  // everything after it, including "z".
  const Result<std::string> text = xls({{"S", xls_shared(0, 0, 0) + xls_shared(0, 1, 1)}}, sst);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "## S\nabc\xC3\xA9\tz\n");
}

// A sheet that claims the whole BIFF8 grid but holds two cells costs what the two cost.
TEST_F(SpreadsheetTest, DamagedXlsWorkbooksSaySo) {
  using namespace testing;
  // The first stream has no sheet record, the second a FILEPASS record, and the third a sheet said
  // to start at 60000. compound_file pads short streams to 4096 bytes, so that offset lies outside
  // the stream.
  const struct {
    std::string stream;
    std::string error;
  } cases[] = {
      {xls_bof(0x0005) + xls_eof(), "This spreadsheet could not be read: the workbook lists no sheets"},
      {xls_bof(0x0005) + xls_record(0x002F, std::string(6, '\0')) + xls_eof(),
       "This spreadsheet could not be read: it is protected by a password"},
      {xls_bof(0x0005) + xls_record(0x0085, le32(60000) + std::string(3, '\0') + '\0' + "") + xls_eof(),
       "Sheet '' could not be read: the file is damaged (a sheet does not start where the workbook says)"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write("damaged.xls", compound_file(c.stream));
    EXPECT_EQ(read(path, WorkbookKind::Xls).error(), c.error);
  }
  // The 2048 bytes kept hold the header, the FAT, the directory and the first of the stream's
  // eight sectors. The chain then leads to a sector that is gone.
  const std::string cut = compound_file(xls_workbook_stream({{"S", ""}}, "")).substr(0, 2048);
  EXPECT_EQ(read(dir.write("cut.xls", cut), WorkbookKind::Xls).error(),
            "This spreadsheet could not be read: the file is damaged (a sector lies outside the file)");
}

TEST_F(SpreadsheetTest, XlsxWrittenWithANamespacePrefix) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string workbook =
      "<x:workbook xmlns:x=\"" + main +
      "\" xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<x:sheets><x:sheet name=\"P\" sheetId=\"1\" rel:id=\"rId1\"/></x:sheets></x:workbook>";
  // The cells use the prefix x, while D1 has none and declares another namespace. Matching by
  // local name alone would add a fourth column with 9.
  const std::string sheet =
      "<x:worksheet xmlns:x=\"" + main +
      "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
      "<x:c r=\"B1\"><x:v>2</x:v></x:c><x:c r=\"C1\" t=\"inlineStr\"><x:is><x:t>in</x:t>"
      "</x:is></x:c><c r=\"D1\" xmlns=\"urn:other\"><v>9</v></c></x:row></x:sheetData></x:worksheet>";
  const std::string strings = "<s:sst xmlns:s=\"" + main + "\"><s:si><s:t>shared</s:t></s:si></s:sst>";
  testing::ZipEntries entries = testing::xlsx_entries({{"P", ""}});
  // The binding must be a reference, or the new contents would go into copies and the archive
  // would keep the fixture's parts.
  for (auto& [name, content] : entries) {
    if (name == "xl/workbook.xml") content = workbook;
    if (name == "xl/worksheets/sheet1.xml") content = sheet;
    if (name == "xl/sharedStrings.xml") content = strings;
  }
  const std::string path = dir.at("prefixed.xlsx");
  testing::write_zip(path, entries);
  // A cell of another namespace is not SpreadsheetML's.
  EXPECT_EQ(either(read(path, WorkbookKind::Xlsx)), "## P\nshared\t2\tin\n");
}

TEST_F(SpreadsheetTest, OdsWrittenWithOtherPrefixes) {
  // The last cell carries the familiar prefix table, but it is bound to urn:other here. A reader
  // that goes by prefixes would take in its 9 and miss the cells written with t.
  const std::string content =
      "<?xml version=\"1.0\"?><o:document-content "
      "xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:p=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><o:body><o:spreadsheet>"
      "<t:table t:name=\"Own\"><t:table-row t:number-rows-repeated=\"2\"><t:table-cell "
      "o:value-type=\"float\" "
      "o:value=\"0.5\" t:number-columns-repeated=\"2\"/><t:table-cell o:value-type=\"string\"><p:p>a<p:s "
      "p:c=\"2\"/>b</p:p></t:table-cell><table:table-cell xmlns:table=\"urn:other\" "
      "office:value-type=\"float\" office:value=\"9\"/></t:table-row></t:table>"
      "</o:spreadsheet></o:body></o:document-content>";
  const std::string path = dir.at("prefixed.ods");
  testing::write_zip(
      path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
  // A cell of another namespace is not a table's.
  EXPECT_EQ(either(read(path, WorkbookKind::Ods)), "## Own\n0.5\t0.5\ta  b\n0.5\t0.5\ta  b\n");
}

}  // namespace
}  // namespace orvanta::documents
