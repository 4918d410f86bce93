// What the tests of PDF text share: readings through the real reader or a stand-in, and the
// process id a stand-in writes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "documents/document_text.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "programs/tests/helper/process_checks.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::documents {

class PdfTextTest : public ::testing::Test {
 protected:
  Result<std::string> read(const std::string& bytes, PdfReading reading = {}) {
    return read_file(dir.write("doc.pdf", bytes), std::move(reading), stop.get_token());
  }
  static Result<std::string> read_file(const std::string& path, PdfReading reading,
                                       const std::stop_token& token) {
    // A reading without readers gets the real program, opened anew for this call.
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
    // Polls up to 500 times, 10 ms apart, so about 5 seconds, then gives 0. A missing or still
    // empty file fails the extraction and counts as not yet written.
    for (int i = 0; i < 500; ++i) {
      std::ifstream file(platform::path_from_utf8(pid_file));
      int pid = 0;
      if (file >> pid) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  void SetUp() override { orvanta::testing::set_environment("ORVANTA_STAND_IN_PID_FILE", pid_file); }
  void TearDown() override { orvanta::testing::unset_environment("ORVANTA_STAND_IN_PID_FILE"); }

  orvanta::testing::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  std::string pid_file = dir.at("stand-in.pid");
  std::stop_source stop;
};

}  // namespace orvanta::documents
