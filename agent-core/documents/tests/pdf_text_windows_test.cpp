// PDF text on Windows: the program opened at the start is held so that nothing takes its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "documents/tests/pdf_text_fixture.hpp"
#include "platform/path_text.hpp"

namespace orvanta::documents {
namespace {

// While the agent holds the reader's program, no other file can be put under its name and the
// file cannot be renamed or removed; so the name goes on naming the file opened at the start.
TEST_F(PdfTextTest, TheProgramOpenedAtTheStartKeepsItsName) {
  namespace fs = std::filesystem;
  const fs::path program = platform::path_from_utf8(dir.at("orvanta-pdf-text.exe"));
  fs::copy_file(platform::path_from_utf8(ORVANTA_PDF_TEXT_PROGRAM), program);
  const fs::path crash = platform::path_from_utf8(dir.at("crash.exe"));
  fs::copy_file(platform::path_from_utf8(ORVANTA_TEST_PDF_CRASH), crash);
  {
    PdfReading reading;
    reading.readers = readers(platform::utf8_from_path(program));
    std::error_code error;
    fs::rename(crash, program, error);
    EXPECT_TRUE(error) << "replaced";
    fs::rename(program, platform::path_from_utf8(dir.at("moved.exe")), error);
    EXPECT_TRUE(error) << "renamed";
    EXPECT_FALSE(fs::remove(program, error)) << "removed";
    const Result<std::string> text = read(testing::make_pdf({"Quarterly"}), reading);
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(text->find("Quarterly"), std::string::npos);
  }
  // Let go, the file is an ordinary file again.
  fs::rename(crash, program);
}

}  // namespace
}  // namespace orvanta::documents
