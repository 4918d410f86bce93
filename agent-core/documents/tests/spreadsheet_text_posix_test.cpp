// Spreadsheet reading that must stay within modest memory, measured in a forked child: POSIX.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/text_cuts.hpp"
#include "documents/shared_strings.hpp"
#include "documents/tests/spreadsheet_fixture.hpp"

namespace orvanta::documents {
namespace {

// What `work` gives when run in a child process, and how far that raised the child's peak
// resident memory (the sanitizers' reserved address space counts only once it is touched).
struct Measured {
  std::string text;
  long grown_kb = 0;
};

Measured measure_in_child(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const std::string text = work();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + text;
    for (std::size_t at = 0; at < report.size();) {
      const ssize_t wrote = ::write(fds[1], report.data() + at, report.size() - at);
      if (wrote <= 0) ::_exit(1);
      at += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char chunk[65536];
  for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;)
    report.append(chunk, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::size_t line = report.find('\n');
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos) return {};
  return Measured{report.substr(line + 1), std::stol(report.substr(0, line))};
}

constexpr long kModestGrowthKb = 64 * 1024;

TEST_F(SpreadsheetTest, XlsWideUsedRangeOfFewCells) {
  using namespace testing;
  const std::string records = xls_dimensions(65536, 256) + xls_shared(0, 0, 0) + xls_number(65535, 255, 9);
  const Measured measured = measure_in_child([&] {
    return either(xls({{"W", records}}, xls_sst({"a"}), "", text::kTextAnswerLimit));
  });
  ASSERT_EQ(measured.text.rfind("## W\na\t", 0), 0u) << measured.text.substr(0, 200);
  std::string expected = "## W\na";
  for (int row = 0; row < 200; ++row) expected += std::string(255, '\t') + "\n";
  EXPECT_TRUE(text::truncate_text(measured.text) == text::truncate_text(expected));
  EXPECT_LT(measured.grown_kb, kModestGrowthKb);
}

// Tables of many empty strings are refused at their bound without costing what they claim.
TEST_F(SpreadsheetTest, XlsxSharedStringTablesAreBounded) {
  std::string strings = "<sst>";
  for (std::size_t i = 0; i < kMaxSharedStrings + 1; ++i) strings += "<si/>";
  strings += "</sst>";
  testing::ZipEntries entries = testing::xlsx_entries({{"S", cell("A1", "0", "s")}});
  for (auto& [name, content] : entries) {
    if (name == "xl/sharedStrings.xml") content = std::move(strings);
  }
  const std::string path = dir.at("strings.xlsx");
  testing::write_zip(path, entries);
  const Measured measured = measure_in_child([&] { return either(read(path, WorkbookKind::Xlsx)); });
  EXPECT_EQ(measured.text,
            "error: Sheet 'S' could not be read: the workbook holds more than 4194304 shared strings");
  EXPECT_LT(measured.grown_kb, kModestGrowthKb);
}

// A cell of many runs of blanks stops growing once it holds more than the answer keeps.
TEST_F(SpreadsheetTest, OdsCellTextStopsAtWhatTheAnswerKeeps) {
  std::string blanks;
  for (int i = 0; i < 100000; ++i) blanks += "<text:s text:c=\"1024\"/>";
  const std::string path = dir.at("blanks.ods");
  testing::write_zip(
      path, testing::ods_entries("<table:table table:name=\"T\"><table:table-row><table:table-cell "
                                 "office:value-type=\"string\"><text:p>" +
                                 blanks + "</text:p></table:table-cell></table:table-row></table:table>"));
  const Measured measured =
      measure_in_child([&] { return either(read(path, WorkbookKind::Ods, "", text::kTextAnswerLimit)); });
  EXPECT_TRUE(text::truncate_text(measured.text) ==
              text::truncate_text("## T\n" + std::string(text::kTextAnswerLimit, ' ')));
  EXPECT_LT(measured.grown_kb, kModestGrowthKb);
}

}  // namespace
}  // namespace orvanta::documents
