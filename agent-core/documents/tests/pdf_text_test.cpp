#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "documents/tests/pdf_text_fixture.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "programs/tests/helper/process_checks.hpp"

namespace orvanta::documents {
namespace {

using namespace std::chrono_literals;

// How a reader that crashed is told: by its signal on POSIX, by its exception's code on Windows.
#ifdef _WIN32
const std::string kCrashText = "the PDF reader stopped on a fault of the document (exception 0xC0000005)";
#else
const std::string kCrashText = "the PDF reader stopped on a fault of the document (signal 11)";
#endif

// The PDF with a comment of binary bytes after its header, as nearly every real PDF has, and CR LF
// line ends there; the offsets of its cross-reference table moved to match.
std::string with_binary_comment(const std::string& pdf) {
  const std::string header = "%PDF-1.4\n";
  const std::string binary = "%PDF-1.4\r\n%\x1A\xE2\xE3\xCF\xD3\x1A\r\n";
  const std::size_t shift = binary.size() - header.size();
  std::string moved = binary + pdf.substr(header.size());
  // Each entry in use is "OOOOOOOOOO GGGGG n", and startxref gives the table's own offset.
  for (std::size_t at = moved.find(" 00000 n"); at != std::string::npos;
       at = moved.find(" 00000 n", at + 1)) {
    const std::size_t offset = std::stoul(moved.substr(at - 10, 10)) + shift;
    const std::string digits = std::to_string(offset);
    moved.replace(at - 10, 10, std::string(10 - digits.size(), '0') + digits);
  }
  const std::size_t start = moved.rfind("startxref\n") + 10;
  const std::size_t end = moved.find('\n', start);
  moved.replace(start, end - start, std::to_string(std::stoul(moved.substr(start, end - start)) + shift));
  return moved;
}

TEST_F(PdfTextTest, GivesEveryPageInOrder) {
  const Result<std::string> text =
      read(testing::make_pdf({"First page\nsecond line", "Page (two)", "Three"}));
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("First page"), std::string::npos);
  EXPECT_NE(text->find("second line"), std::string::npos);
  EXPECT_LT(text->find("First page"), text->find("Page (two)"));
  EXPECT_LT(text->find("Page (two)"), text->find("Three"));
  EXPECT_LT(text->find('\f'), text->find("Page (two)"));
}

TEST_F(PdfTextTest, StopsReadingPagesPastTheTextLimit) {
  PdfReading reading;
  reading.text_limit = 20;
  const Result<std::string> text = read(testing::make_pdf({std::string(30, 'a'), "later page"}), reading);
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find(std::string(30, 'a')), std::string::npos);
  EXPECT_EQ(text->find("later page"), std::string::npos);
}

TEST_F(PdfTextTest, SaysWhyADocumentCouldNotBeRead) {
  EXPECT_EQ(read("not a pdf at all").error(), "it is not a PDF file, or it is damaged");
  EXPECT_EQ(PdfReaders::open(dir.at("no-such-program")).error(),
            orvanta::testing::system_error_text(orvanta::testing::kNoSuchProgramError));
  PdfReading not_a_program;
  not_a_program.readers = readers(dir.write("plain.txt", "text"));
  EXPECT_EQ(read(testing::make_pdf({"x"}), not_a_program).error(),
            "the PDF reader could not be started: " +
                orvanta::testing::system_error_text(orvanta::testing::kNotAProgramError));
  PdfReading none;
  none.readers = readers(ORVANTA_PDF_TEXT_PROGRAM);
  none.readers.reset();
  platform::File no_file;
  EXPECT_EQ(read_pdf_text(no_file, none, stop.get_token()).error(),
            "the PDF reader is not part of this installation");
}

// A reader that crashes or hangs ends as an error text, and a hung one is killed.
TEST_F(PdfTextTest, ACrashOrAHangOfTheReaderIsAnErrorAndNeverLingers) {
  PdfReading crash;
  crash.readers = readers(ORVANTA_TEST_PDF_CRASH);
  EXPECT_EQ(read("%PDF-1.4", crash).error(), kCrashText);

  std::filesystem::remove(platform::path_from_utf8(pid_file));
  PdfReading hang;
  hang.readers = readers(ORVANTA_TEST_PDF_HANG);
  hang.time_limit = 1s;
  EXPECT_EQ(read("%PDF-1.4", hang).error(), "it took longer than 1 seconds to read");
  EXPECT_TRUE(orvanta::testing::process_gone(stand_in_pid()));
}

TEST_F(PdfTextTest, AStopRequestKillsTheReader) {
  PdfReading hang;
  hang.readers = readers(ORVANTA_TEST_PDF_HANG);
  hang.time_limit = 300s;
  std::thread stopper([this] {
    stand_in_pid();
    stop.request_stop();
  });
  EXPECT_EQ(read("%PDF-1.4", hang).error(), kStoppedText);
  stopper.join();
  EXPECT_TRUE(orvanta::testing::process_gone(stand_in_pid()));
}

// A 0x1A byte, which a reader in text mode takes for the end of its input, and CR LF in the
// document do not change the text, which keeps its line feeds as they are.
TEST_F(PdfTextTest, BinaryBytesAndLineEndsPassUnchanged) {
  const std::string pdf = with_binary_comment(testing::make_pdf({"First line\nsecond line", "Two"}));
  ASSERT_NE(pdf.find('\x1A'), std::string::npos);
  const Result<std::string> text = read(pdf);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "First line\nsecond line\n\n\fTwo\n\n\f");
}

// Past the readers that may run at once a reading waits, for as long as a reading may take, or
// until it is stopped; a place that is given back lets the next one in.
TEST_F(PdfTextTest, AtMostSoManyReadersRunAtOnce) {
  const std::string path = dir.write("doc.pdf", "%PDF-1.4");
  const std::shared_ptr<PdfReaders> one = readers(ORVANTA_TEST_PDF_HANG, 1);
  PdfReading long_reading;
  long_reading.readers = one;
  long_reading.time_limit = 300s;
  std::stop_source first_stop;
  std::thread first(
      [&] { EXPECT_EQ(read_file(path, long_reading, first_stop.get_token()).error(), kStoppedText); });
  const int first_pid = stand_in_pid();
  ASSERT_NE(first_pid, 0);

  PdfReading short_reading = long_reading;
  short_reading.time_limit = 1s;
  EXPECT_EQ(
      read_file(path, short_reading, stop.get_token()).error(),
      "at most 1 PDF files are read at once, and none of the others finished within 1 seconds; try again "
      "later");
  std::stop_source waiting_stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    waiting_stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_file(path, long_reading, waiting_stop.get_token()).error(), kStoppedText);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  stopper.join();

  first_stop.request_stop();
  first.join();
  EXPECT_TRUE(orvanta::testing::process_gone(first_pid));
  EXPECT_EQ(read_file(path, short_reading, stop.get_token()).error(),
            "it took longer than 1 seconds to read");
}

}  // namespace
}  // namespace orvanta::documents
