/*
 * Looks up a table of addresses with find_page_file and checks which page file each gets, or that
 * it gets none.
 */
#include "page_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_origin.hpp"

namespace orvanta::shell {
namespace {

TEST(PageFiles, ServesThePageFilesOfTheAppsOriginOnly) {
  const std::string origin(kAppOrigin);
  struct Case {
    std::string uri;
    const char* file;  // null: not served
  };
  // Query and fragment do not count, so /app.js?v=2#top gives app.js, and / alone means
  // index.html. Paths are not tidied: /./app.js is refused, and so is the origin without its
  // slash.
  const std::vector<Case> cases = {
      {origin + "/", "index.html"},
      {origin + "/?tab=1", "index.html"},
      {origin + "/index.html", "index.html"},
      {origin + "/app.js?v=2#top", "app.js"},
      {origin + "/style.css#x", "style.css"},
      {origin + "/pointer.html", "pointer.html"},
      {origin + "/tray_icon.png", nullptr},
      {origin + "/missing.js", nullptr},
      {origin + "/./app.js", nullptr},
      {origin + "/sub/app.js", nullptr},
      {origin, nullptr},
      {"https://example.com/index.html", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const EmbeddedFile* file = find_page_file(c.uri);
    if (c.file == nullptr) {
      EXPECT_EQ(file, nullptr) << c.uri;
    } else {
      // Ends the test on null, as the next checks read through the pointer.
      ASSERT_NE(file, nullptr) << c.uri;
      EXPECT_EQ(file->name, c.file) << c.uri;
      EXPECT_FALSE(file->bytes.empty()) << c.uri;
    }
  }
}

}  // namespace
}  // namespace orvanta::shell
