#include <fcntl.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "platform/unique_fd.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::documents {
namespace {

using namespace std::chrono_literals;
using platform::UniqueFd;

class PdfTextTest : public ::testing::Test {
 protected:
  Result<std::string> read(const std::string& bytes, PdfReading reading = {}) {
    if (reading.program.empty()) reading.program = ORVANTA_PDF_TEXT_PROGRAM;
    const std::string path = dir.write("doc.pdf", bytes);
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return read_pdf_text(fd.get(), reading, stop.get_token());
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
  PdfReading missing;
  missing.program = dir.at("no-such-program");
  EXPECT_EQ(read(testing::make_pdf({"x"}), missing).error().rfind("the PDF reader could not be started: ", 0),
            0u);
}

// A reader that crashes or hangs ends as an error text, and a hung one is killed.
TEST_F(PdfTextTest, ACrashOrAHangOfTheReaderIsAnErrorAndNeverLingers) {
  PdfReading crash;
  crash.program = ORVANTA_TEST_PDF_CRASH;
  EXPECT_EQ(read("%PDF-1.4", crash).error(), "the PDF reader stopped on a fault of the document (signal 11)");

  std::remove(pid_file.c_str());
  PdfReading hang;
  hang.program = ORVANTA_TEST_PDF_HANG;
  hang.time_limit = 1s;
  EXPECT_EQ(read("%PDF-1.4", hang).error(), "it took longer than 1 seconds to read");
  EXPECT_TRUE(gone(stand_in_pid()));
}

TEST_F(PdfTextTest, AStopRequestKillsTheReader) {
  PdfReading hang;
  hang.program = ORVANTA_TEST_PDF_HANG;
  hang.time_limit = 300s;
  std::thread stopper([this] {
    stand_in_pid();
    stop.request_stop();
  });
  EXPECT_EQ(read("%PDF-1.4", hang).error(), kStoppedText);
  stopper.join();
  EXPECT_TRUE(gone(stand_in_pid()));
}

}  // namespace
}  // namespace orvanta::documents
