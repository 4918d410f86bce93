// PDF text on POSIX: the reader's own memory limit, and the program opened at the start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "documents/tests/pdf_text_fixture.hpp"

namespace orvanta::documents {
namespace {

TEST_F(PdfTextTest, ADocumentThatNeedsTooMuchMemoryIsRefused) {
  PdfReading small;
  small.memory_limit_bytes = 64ULL * 1024 * 1024;
  EXPECT_EQ(read(testing::make_pdf({std::string(40 * 1024 * 1024, 'x')}), small).error(),
            "it needs more than 64 MB of memory");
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

}  // namespace
}  // namespace orvanta::documents
