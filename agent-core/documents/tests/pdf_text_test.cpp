#include <fcntl.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::documents {
namespace {

using namespace std::chrono_literals;

class PdfTextTest : public ::testing::Test {
 protected:
  Result<std::string> read(const std::string& bytes, PdfReading reading = {}) {
    return read_file(dir.write("doc.pdf", bytes), std::move(reading), stop.get_token());
  }
  static Result<std::string> read_file(const std::string& path, PdfReading reading,
                                       const std::stop_token& token) {
    if (!reading.readers) reading.readers = readers(ORVANTA_PDF_TEXT_PROGRAM);
    Result<platform::File, int> file = platform::File::open_for_reading(path);
    if (!file) return fail(platform::os_error_text(file.error()));
    return read_pdf_text(*file, reading, token);
  }
  static std::shared_ptr<PdfReaders> readers(const std::string& program,
                                             std::size_t at_once = kPdfReadersAtOnce) {
    Result<std::shared_ptr<PdfReaders>> opened = PdfReaders::open(program, at_once);
    EXPECT_TRUE(opened) << opened.error();
    return opened ? *opened : nullptr;
  }

  // The process id the stand-in wrote, once it wrote it.
  int stand_in_pid() {
    for (int i = 0; i < 500; ++i) {
      std::ifstream file(pid_file);
      int pid = 0;
      if (file >> pid) return pid;
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  // True once the process is gone (killed and reaped).
  static bool gone(int pid) {
    for (int i = 0; i < 500; ++i) {
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  void SetUp() override { ::setenv("ORVANTA_STAND_IN_PID_FILE", pid_file.c_str(), 1); }
  void TearDown() override { ::unsetenv("ORVANTA_STAND_IN_PID_FILE"); }

  testing::TempDir dir;
  std::string pid_file = dir.at("stand-in.pid");
  std::stop_source stop;
};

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
  PdfReading small;
  small.memory_limit_bytes = 64ULL * 1024 * 1024;
  EXPECT_EQ(read(testing::make_pdf({std::string(40 * 1024 * 1024, 'x')}), small).error(),
            "it needs more than 64 MB of memory");
  EXPECT_EQ(PdfReaders::open(dir.at("no-such-program")).error(), "No such file or directory (os error 2)");
  PdfReading not_a_program;
  not_a_program.readers = readers(dir.write("plain.txt", "text"));
  EXPECT_EQ(read(testing::make_pdf({"x"}), not_a_program).error(),
            "the PDF reader could not be started: Permission denied (os error 13)");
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
  EXPECT_EQ(read("%PDF-1.4", crash).error(), "the PDF reader stopped on a fault of the document (signal 11)");

  std::remove(pid_file.c_str());
  PdfReading hang;
  hang.readers = readers(ORVANTA_TEST_PDF_HANG);
  hang.time_limit = 1s;
  EXPECT_EQ(read("%PDF-1.4", hang).error(), "it took longer than 1 seconds to read");
  EXPECT_TRUE(gone(stand_in_pid()));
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
  EXPECT_TRUE(gone(stand_in_pid()));
}

// The reader runs from the file opened at the start: a file put under its name later never runs.
TEST_F(PdfTextTest, TheProgramOpenedAtTheStartIsTheOneThatRuns) {
  const std::string program = dir.at("orvanta-pdf-text");
  std::filesystem::copy_file(ORVANTA_PDF_TEXT_PROGRAM, program);
  PdfReading reading;
  reading.readers = readers(program);
  const std::string crash = dir.at("crash");
  std::filesystem::copy_file(ORVANTA_TEST_PDF_CRASH, crash);
  std::filesystem::rename(crash, program);
  const Result<std::string> text = read(testing::make_pdf({"Quarterly"}), reading);
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Quarterly"), std::string::npos);
  std::filesystem::remove(program);
  EXPECT_TRUE(read(testing::make_pdf({"Quarterly"}), reading));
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
  EXPECT_TRUE(gone(first_pid));
  EXPECT_EQ(read_file(path, short_reading, stop.get_token()).error(),
            "it took longer than 1 seconds to read");
}

}  // namespace
}  // namespace orvanta::documents
