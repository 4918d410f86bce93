// Each library of the Windows prefix doing one real piece of its work inside a Windows program.
#include <boost/asio.hpp>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <freexl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <png.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <poppler-version.h>
#include <re2/re2.h>
#include <turbojpeg.h>
#include <windows.h>
#include <zip.h>
#include <nlohmann/json.hpp>

namespace {

// Appending byte by byte keeps embedded zeros, which a plain literal would end at: {'Z', 0}
// becomes a string of size 2.
std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

// One call of iconv and its expected end. Rows that leave out the error get 0, so they demand a
// conversion without failure.
struct Conversion {
  const char* from;
  const char* to;
  std::string input;
  std::string output;  // what was converted before the call stopped
  int error;           // 0: converted whole
};

// The failing rows matter as much as the others: each expects the characters before the bad one to
// be already written, and the errno that tells an invalid sequence from one cut short.
TEST(WindowsProbe, IconvConvertsThroughTheCodePages) {
  const Conversion cases[] = {
      {"UTF-8", "UTF-16LE", "Zo\xc3\xab", bytes({'Z', 0, 'o', 0, 0xeb, 0})},
      {"UTF-16LE", "UTF-8", bytes({0x34, 0xd8, 0x1e, 0xdd}), "\xf0\x9d\x84\x9e"},  // beyond the BMP
      {"UTF-8", "UTF-16BE", "\xe2\x82\xac", bytes({0x20, 0xac})},
      {"ISO-8859-1", "UTF-8", "\xe9", "\xc3\xa9"},
      {"CP1252", "UTF-8", "\x80", "\xe2\x82\xac"},  // through MultiByteToWideChar
      {"CP932", "UTF-8", "\x82\xa0", "\xe3\x81\x82"},
      {"UTF-8", "CP1252", "\xe2\x82\xac", "\x80"},  // through WideCharToMultiByte
      {"UTF-8", "ASCII", "a\xe2\x82\xac", "a", EILSEQ},
      {"UTF-8", "UTF-16LE", "a\xc3\x28", bytes({'a', 0}), EILSEQ},
      {"UTF-8", "UTF-16LE", "a\xed\xa0\x80", bytes({'a', 0}), EILSEQ},  // an encoded surrogate
      {"UTF-8", "UTF-16LE", "a\xe2\x82", bytes({'a', 0}), EINVAL},      // cut short
      {"UTF-16LE", "UTF-8", bytes({0x00, 0xdc}), "", EILSEQ},           // a lone low surrogate
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    iconv_t cd = iconv_open(c.to, c.from);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // iconv takes a pointer to non-const input, so each row is converted from its own copy.
    std::string in = c.input;
    char out[64];
    char *in_p = in.data(), *out_p = out;
    size_t in_left = in.size(), out_left = sizeof out;
    errno = 0;
    size_t result = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    // out_p has moved past the bytes written, so this range is the converted part even after a
    // failure: for "a" and a euro sign into ASCII it is the single byte "a".
    EXPECT_EQ(std::string(out, out_p), c.output);
    // errno has a meaning only when the call returned -1, so any other result counts as 0.
    EXPECT_EQ(result == static_cast<size_t>(-1) ? errno : 0, c.error);
    iconv_close(cd);
  }
  // An unknown name fails at opening with -1, not null, and leaves no descriptor to close.
  EXPECT_EQ(iconv_open("UTF-8", "NO-SUCH-CHARSET"), reinterpret_cast<iconv_t>(-1));
}

TEST(WindowsProbe, IconvResumesAfterAFullOutputBuffer) {
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = bytes({0xac, 0x20, 0xac, 0x20});  // two euro signs, three UTF-8 bytes each
  char out[8];
  char *in_p = in.data(), *out_p = out;
  // Only 4 of the 8 bytes are offered. The first euro sign takes 3, and the 1 left cannot hold the
  // second.
  size_t in_left = in.size(), out_left = 4;
  EXPECT_EQ(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1));
  EXPECT_EQ(errno, E2BIG);
  // The two bytes of the second euro sign must still be unread, or the next call would lose it.
  EXPECT_EQ(in_left, 2u);
  // 1 byte was left over, so this makes 5, which is exactly the space behind out_p in the array.
  out_left += 4;
  EXPECT_EQ(iconv(cd, &in_p, &in_left, &out_p, &out_left), 0u);
  EXPECT_EQ(std::string(out, out_p), "\xe2\x82\xac\xe2\x82\xac");
  iconv_close(cd);
}

TEST(WindowsProbe, Re2MatchesWithItsOwnSyntax) {
  std::string name;
  int number = 0;
  // FullMatch anchors the pattern at both ends and parses the second group into an int.
  EXPECT_TRUE(RE2::FullMatch("orvanta-42", R"(([a-z]+)-(\d+))", &name, &number));
  EXPECT_EQ(name, "orvanta");
  EXPECT_EQ(number, 42);
  EXPECT_TRUE(RE2::FullMatch("0123456789abcdef0123456789abcdef", "[0-9a-f]{32}"));
}

TEST(WindowsProbe, ZipRoundTripsADeflatedEntry) {
  const std::string text(4000, 'x');
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  ASSERT_NE(buffer, nullptr);
  // zip_close gives up the writer's reference to the source. This extra one keeps the finished
  // archive readable afterwards and is released by zip_source_free below.
  zip_source_keep(buffer);
  zip_t* writer = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  ASSERT_NE(writer, nullptr);
  zip_int64_t index =
      zip_file_add(writer, "a.txt", zip_source_buffer(writer, text.data(), text.size(), 0), ZIP_FL_ENC_UTF_8);
  ASSERT_GE(index, 0);
  ASSERT_EQ(zip_set_file_compression(writer, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9), 0);
  // The entry is compressed and the archive written here, so text has to live at least until this
  // call.
  ASSERT_EQ(zip_close(writer), 0);

  ASSERT_EQ(zip_source_open(buffer), 0);
  zip_source_seek(buffer, 0, SEEK_END);
  // Telling the position at the end of the source gives the archive's size; the seek back to the
  // start must come before the read.
  std::vector<char> archive(static_cast<size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  ASSERT_EQ(zip_source_read(buffer, archive.data(), archive.size()),
            static_cast<zip_int64_t>(archive.size()));
  zip_source_close(buffer);
  zip_source_free(buffer);
  // Stored without compression, the archive would be the 4000 bytes plus headers, so a smaller
  // size shows that deflate ran.
  EXPECT_LT(archive.size(), text.size());

  // The source reads straight from the vector, which must therefore outlive the reader.
  zip_t* reader = zip_open_from_source(zip_source_buffer_create(archive.data(), archive.size(), 0, &error),
                                       ZIP_RDONLY, &error);
  ASSERT_NE(reader, nullptr);
  zip_file_t* entry = zip_fopen(reader, "a.txt", 0);
  ASSERT_NE(entry, nullptr);
  // The spare byte lets an entry that is too long show itself: up to 4001 bytes are asked for and
  // 4000 must come.
  std::string read(text.size() + 1, '\0');
  EXPECT_EQ(zip_fread(entry, read.data(), read.size()), static_cast<zip_int64_t>(text.size()));
  read.resize(text.size());
  EXPECT_EQ(read, text);
  zip_fclose(entry);
  zip_close(reader);
}

TEST(WindowsProbe, PngRoundTripsAnImage) {
  // Two rows of two RGB pixels, 3 bytes each, 12 bytes in all.
  const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer the call only computes the size needed; the second call does the writing.
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
  std::vector<unsigned char> encoded(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels, 0, nullptr));

  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, encoded.data(), size));
  // Reading the header set the format to the file's own. Choosing RGB must come before
  // PNG_IMAGE_SIZE, which then gives 2 * 2 * 3 = 12.
  decoded.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> back(PNG_IMAGE_SIZE(decoded));
  ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(std::vector<unsigned char>(std::begin(pixels), std::end(pixels)), back);
}

TEST(WindowsProbe, TurboJpegEncodesAndReadsTheHeaderBack) {
  std::vector<unsigned char> gray(16 * 8, 128);
  tjhandle encoder = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // With a null buffer and no flags the library allocates the output itself, which is why tjFree
  // releases it.
  ASSERT_EQ(tjCompress2(encoder, gray.data(), 16, 16, 8, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 80, 0), 0);
  ASSERT_GT(size, 2u);
  // A JPEG stream begins with the marker FF D8.
  EXPECT_EQ(jpeg[0], 0xff);
  EXPECT_EQ(jpeg[1], 0xd8);
  tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  ASSERT_EQ(tjDecompressHeader3(decoder, jpeg, size, &width, &height, &subsampling, &colorspace), 0);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 8);
  tjFree(jpeg);
  tjDestroy(encoder);
  tjDestroy(decoder);
}

TEST(WindowsProbe, FreeXlAnswersAndRefusesAMissingFile) {
  EXPECT_STREQ(freexl_version(), "1.0.6");
  const void* handle = nullptr;
  EXPECT_NE(freexl_open("no-such-workbook.xls", &handle), FREEXL_OK);
}

// A one-page PDF whose text is "Zoë résumé" in WinAnsi, with a correct cross-reference table.
std::string small_pdf() {
  const std::string content = "BT /F1 12 Tf 10 20 Td (Zo\xeb r\xe9sum\xe9) Tj ET";
  // The object at index i is numbered i + 1, so references such as "2 0 R" depend on this order.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Contents 4 0 R"
      " /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so that it points at its number; the first is 9, the
    // length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The count is one more than the objects because entry 0 heads the free list.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space,
    // "n", a space and a newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(WindowsProbe, PopplerCppReadsTheTextOfAPage) {
  EXPECT_EQ(poppler::version_string(), "22.12.0");
  std::string pdf = small_pdf();
  // The document reads from pdf without copying it, so pdf must be declared first and stay
  // unchanged.
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(document->pages(), 1);
  std::unique_ptr<poppler::page> page(document->create_page(0));
  ASSERT_NE(page, nullptr);
  poppler::byte_array utf8 = page->text().to_utf8();  // UTF-16 to UTF-8 through iconv
  std::string text(utf8.begin(), utf8.end());
  // A search, not a comparison, because the page's text may carry extra white space.
  EXPECT_NE(text.find("Zo\xc3\xab r\xc3\xa9sum\xc3\xa9"), std::string::npos) << text;
}

TEST(WindowsProbe, CurlUsesSchannel) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  EXPECT_STREQ(info->version, "7.88.1");
  // This is null in a curl built without TLS, and strstr must not be given null.
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_NE(std::strstr(info->ssl_version, "Schannel"), nullptr) << info->ssl_version;
  EXPECT_NE(info->features & CURL_VERSION_SSL, 0);
  curl_global_cleanup();
}

TEST(WindowsProbe, JsonKeepsTheOrderOfMembers) {
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(R"({"b":1,"a":"Zo\u00eb"})");
  // The default json type would sort "a" before "b". dump also writes the parsed escape as plain
  // UTF-8.
  EXPECT_EQ(value.dump(), "{\"b\":1,\"a\":\"Zo\xc3\xab\"}");
}

TEST(WindowsProbe, AsioConnectsOverLoopback) {
  namespace asio = boost::asio;
  asio::io_context context;
  // Port 0 lets the system pick a free port; the client learns it from local_endpoint.
  asio::ip::tcp::acceptor acceptor(context, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket server(context), client(context);
  // Without this limit, a connection that never completes would keep run() waiting for ever.
  asio::steady_timer limit(context, std::chrono::seconds(10));
  limit.async_wait([&](boost::system::error_code) { context.stop(); });
  int done = 0;
  bool accepted = false, connected = false;
  auto finish = [&](bool& flag, boost::system::error_code error) {
    flag = !error;
    // Failures count too. Once both operations have ended, cancelling the timer lets run() return
    // without waiting out the ten seconds.
    if (++done == 2) limit.cancel();
  };
  acceptor.async_accept(server, [&](boost::system::error_code error) { finish(accepted, error); });
  client.async_connect(acceptor.local_endpoint(),
                       [&](boost::system::error_code error) { finish(connected, error); });
  context.run();
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(connected);
}

TEST(WindowsProbe, WideFunctionsAreTheDefault) {
  // UNICODE makes the plain Win32 names the wide ones.
  wchar_t buffer[MAX_PATH];
  // A wchar_t buffer compiles here only if the name stands for the wide function.
  EXPECT_GT(GetModuleFileName(nullptr, buffer, MAX_PATH), 0u);
  // A length of -1 includes the terminator, so three characters give 4, and the buffer can be read
  // as a string.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "Zo\xc3\xab", -1, buffer, MAX_PATH), 4);
  EXPECT_EQ(std::wstring(buffer), L"Zo\u00eb");
}

}  // namespace
