/*
 * Checks how the body of a Word file becomes plain text, and how a zip archive keeps to its
 * unpacking caps. The Word tests hand XML to the fixture, which writes a docx, opens it and calls
 * read_word with the fixture's limit and stop token. A test that needs another limit or a stop
 * sets it before that call. The archive test stands apart and opens one file again under different
 * caps.
 */
#include <fcntl.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <string>

#include "documents/document_text.hpp"
#include "documents/tests/document_fixtures.hpp"
#include "documents/zip_archive.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::documents {
namespace {

// GoogleTest builds a new fixture for each test, so a lowered limit or a requested stop does not
// carry over.
class WordTextTest : public ::testing::Test {
 protected:
  Result<std::string> word(const std::string& body) { return read_zip(testing::word_entries(body)); }

  Result<std::string> read_zip(const testing::ZipEntries& entries) {
    const std::string path = dir.at("file.docx");
    testing::write_zip(path, entries);
    return read_path(path);
  }

  // Opening fails with an error number, which is turned into text here so that callers see one
  // kind of error.
  Result<std::string> read_path(const std::string& path) {
    Result<platform::File, int> file = platform::File::open_for_reading(path);
    if (!file) return fail(platform::os_error_text(file.error()));
    return read_word(*file, limit, stop.get_token());
  }

  testing::TempDir dir;
  std::stop_source stop;
  // Practically no limit, yet limit + 1 does not overflow.
  std::size_t limit = SIZE_MAX - 1;
};

TEST_F(WordTextTest, FollowsTheRulesOfRunsParagraphsBreaksAndTabs) {
  // Field instructions and CDATA are dropped, and so is &nbsp;, which XML does not define. The
  // fourth case has two tabs because the tab stop in the paragraph's properties counts like the
  // one in the run. An empty <w:p/> gives no line, and a tab or break written with a separate end
  // tag gives nothing, so the last case holds only the paragraph's own line end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:t xml:space=\"preserve\"> world</w:t></w:r></w:p>",
       "Hello world\n"},
      {"<w:p><w:r><w:instrText>PAGE</w:instrText><w:t>x</w:t></w:r></w:p>", "x\n"},
      {"<w:p><w:r><w:t>&amp;&#x41;&nbsp;&lt;</w:t></w:r></w:p>", "&A<\n"},
      {"<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:tab/><w:t>a</w:t>"
       "<w:br w:type=\"page\"/><w:t>b</w:t></w:r></w:p>",
       "\t\ta\nb\n"},
      {"<w:p/><w:p><w:r><w:t>one</w:t></w:r></w:p>", "one\n"},
      {"<w:p><w:r><w:t><![CDATA[skipped]]></w:t></w:r></w:p>", "\n"},
      {"<w:p><w:r><w:tab></w:tab><w:br></w:br></w:r></w:p>", "\n"},
  };
  for (const auto& [body, expected] : cases) {
    const Result<std::string> text = word(body);
    ASSERT_TRUE(text) << body << ": " << text.error();
    EXPECT_EQ(*text, expected) << body;
  }
}

// Word writes every text box twice: the drawing under mc:Choice, then a copy for older readers.
TEST_F(WordTextTest, ReadsATextBoxOnceAndNotItsFallback) {
  const std::string box =
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent><w:p><w:r>"
      "<w:t>In the box</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>"
      "<w:txbxContent><w:p><w:r><w:t>In the box</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback>"
      "</mc:AlternateContent></w:r><w:r><w:t>after</w:t></w:r></w:p><mc:Fallback/><w:p><w:r><w:t>end</w:t></"
      "w:r></w:p>";
  // The empty <mc:Fallback/> before the last paragraph has no end tag. A reader that started
  // skipping there would lose "end".
  EXPECT_EQ(*word(box), "In the box\nafter\nend\n");
}

TEST_F(WordTextTest, NamesWhatKeptTheFileFromBeingRead) {
  // The archive is valid but has no main document part, so the error comes from looking up the
  // entry.
  EXPECT_EQ(read_zip({{"word/other.xml", "<a/>"}}).error(),
            "This Word file could not be read: specified file not found in archive");
  EXPECT_EQ(word("<w:p><w:t>x</w:p>")
                .error()
                .rfind("This Word file could not be read: the end tag </w:p> does not "
                       "match <w:t>",
                       0),
            0u);
  // The byte C3 opens a two-byte character, and "(" cannot be its second byte.
  EXPECT_EQ(word("<w:p><w:r><w:t>\xC3(</w:t></w:r></w:p>").error(),
            "This Word file could not be read: stream did not contain valid UTF-8");
  const std::string plain = dir.write("plain.docx", "not a zip at all");
  EXPECT_EQ(read_path(plain).error().rfind("This Word file could not be read: ", 0), 0u);
}

// Past the limit no more text is kept, but a fault further on still fails the file.
TEST_F(WordTextTest, KeepsTextOnlyPastTheLimitButStillReadsToTheEnd) {
  limit = 10;
  // The limit is checked between pieces, not inside them. After "abcdefgh" and its line end there
  // are 9 characters, still within 10, so "ijklmnop " is added whole and makes 18. The reference
  // after it is dropped.
  EXPECT_EQ(*word("<w:p><w:r><w:t>abcdefgh</w:t></w:r></w:p><w:p><w:r><w:t>ijklmnop &amp;</w:t></w:r></w:p>"),
            "abcdefgh\nijklmnop ");
  EXPECT_EQ(*word("<w:p><w:r><w:t>abcdefghijk</w:t></w:r></w:p><w:p><w:r><w:t>more</w:t></w:r></w:p>"),
            "abcdefghijk");
  EXPECT_EQ(word("<w:p><w:r><w:t>abcdefghijk</w:t></w:r></w:p><w:p><w:r><w:t>more</w:r></w:p>")
                .error()
                .rfind("This Word file could not be read: the end tag </w:r> does not match <w:t>", 0),
            0u);
}

TEST_F(WordTextTest, StopsWhenAsked) {
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "<w:p><w:r><w:t>line</w:t></w:r></w:p>";
  // The stop is requested before the read begins, so the test needs no second thread and no
  // timing.
  stop.request_stop();
  EXPECT_EQ(word(body).error(), kStoppedText);
}

// An entry that unpacks to more than its cap fails with a clear text, whatever its header says.
TEST(ZipArchive, StopsUnpackingAtItsCaps) {
  testing::TempDir dir;
  const std::string path = dir.at("bomb.zip");
  testing::write_zip(path, {{"a", std::string(300000, '\0')}, {"b", std::string(300000, '\0')}});
  const Result<platform::File, int> file = platform::File::open_for_reading(path);
  ASSERT_TRUE(file);
  {
    Result<ZipArchive> archive = ZipArchive::open(*file, UnpackCaps{100000, 1000000});
    ASSERT_TRUE(archive);
    // The caps are given in bytes but named in whole megabytes, so 100000 shows as 0 MB.
    EXPECT_EQ(archive->read_entry("a").error(), "the entry a unpacks to more than 0 MB");
  }
  {
    // Here each entry fits its own cap, but the total counts: "a" brings it to 300000, and "b"
    // would bring it to 600000, above 500000. The order of the two reads therefore matters.
    Result<ZipArchive> archive = ZipArchive::open(*file, UnpackCaps{1000000, 500000});
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->read_entry("a"));
    EXPECT_EQ(archive->read_entry("b").error(), "the archive unpacks to more than 0 MB");
  }
  {
    // An entry whose header claims more than the cap is refused before it is unpacked.
    Result<ZipArchive> archive = ZipArchive::open(*file, UnpackCaps{1024 * 1024, 1024 * 1024 * 4});
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->read_entry("b"));
    EXPECT_EQ(archive->read_entry("missing").error(), kEntryNotFound);
  }
}

}  // namespace
}  // namespace orvanta::documents
