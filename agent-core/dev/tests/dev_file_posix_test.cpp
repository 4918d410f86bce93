// The developer file tool's cases that are about POSIX itself: named pipes, permission bits,
// symbolic links, names that are not UTF-8, the file size limit and memory bounds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dev/tests/dev_file_fixture.hpp"
#include "dev/tests/memory_bound.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

using json::Json;
namespace fs = std::filesystem;

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST_F(DevFileTest, ReadRefusesANamedPipe) {
  ASSERT_EQ(::mkfifo(home.at("pipe").c_str(), 0600), 0);
  EXPECT_EQ(refusal(Json{{"tool", "read"}, {"path", "pipe"}}), home.at("pipe") + " is not a regular file.");
}

TEST_F(DevFileTest, AReplacedFileKeepsItsPermissionBitsAndALinkItsTarget) {
  // A file that is replaced keeps its permission bits.
  const std::string script = home.write("run.sh", "old");
  ASSERT_EQ(::chmod(script.c_str(), 0751), 0);
  text(Json{{"tool", "write"}, {"path", "run.sh"}, {"content", "new"}});
  struct stat info {};
  ASSERT_EQ(::stat(script.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(testing::read_file(script), "new");

  // A link is written through: the link stays and its target gets the content.
  const std::string target = home.write("real.txt", "before");
  fs::create_symlink(target, home.at("link.txt"));
  text(Json{{"tool", "write"}, {"path", "link.txt"}, {"content", "after"}});
  EXPECT_TRUE(fs::is_symlink(home.at("link.txt")));
  EXPECT_EQ(testing::read_file(target), "after");
}

// A link is written through to the end of its chain: the last target gets the content (made
// when it does not exist yet) and every link stays a link.
TEST_F(DevFileTest, WriteGoesThroughLinksToTheirTarget) {
  fs::create_directory(home.at("sub"));
  fs::create_symlink(home.at("absent.txt"), home.at("dangling"));
  fs::create_symlink("sub/made.txt", home.at("relative"));
  fs::create_symlink("second", home.at("first"));
  fs::create_symlink(home.at("sub/end.txt"), home.at("second"));
  fs::create_symlink("no-folder/x.txt", home.at("nowhere"));
  fs::create_symlink("loop-b", home.at("loop-a"));
  fs::create_symlink("loop-a", home.at("loop-b"));
  struct Case {
    std::string link;
    std::string target;  // empty: the write fails with `refusal`
    std::vector<std::string> links;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"dangling", "absent.txt", {"dangling"}, ""},
      {"relative", "sub/made.txt", {"relative"}, ""},
      {"first", "sub/end.txt", {"first", "second"}, ""},
      {"first", "sub/end.txt", {"first", "second"}, ""},  // the target exists now
      {"nowhere", "", {"nowhere"}, ": No such file or directory (os error 2)"},
      {"loop-a", "", {"loop-a", "loop-b"}, ": Too many levels of symbolic links (os error 40)"},
  };
  int round = 0;
  for (const Case& c : cases) {
    const std::string content = "round " + std::to_string(++round);
    const Json args{{"tool", "write"}, {"path", c.link}, {"content", content}};
    if (c.target.empty()) {
      EXPECT_EQ(refusal(args), home.at(c.link) + c.refusal) << c.link;
    } else {
      EXPECT_EQ(text(args), "Wrote " + home.at(c.link) + " (" + std::to_string(content.size()) + " bytes).");
      EXPECT_EQ(testing::read_file(home.at(c.target)), content) << c.link;
    }
    for (const std::string& link : c.links) EXPECT_TRUE(fs::is_symlink(home.at(link))) << link;
  }
  EXPECT_FALSE(fs::exists(home.at("no-folder")));

  // An edit through a link that leads to a file keeps the link too.
  EXPECT_EQ(text(Json{{"tool", "edit"}, {"path", "first"}, {"old", "round 4"}, {"new", "edited"}}),
            "Replaced 1 time in " + home.at("first") + ".");
  EXPECT_EQ(testing::read_file(home.at("sub/end.txt")), "edited");
  EXPECT_TRUE(fs::is_symlink(home.at("first")));
}

// Holds the process's file size limit low while it lives: a write past it fails part way.
class SmallFileSizeLimit {
 public:
  explicit SmallFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~SmallFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_{};
};

TEST_F(DevFileTest, AFailedWriteOrEditLeavesTheFileAsItWas) {
  const std::string precious = home.write("precious.txt", "keep me");
  {
    const SmallFileSizeLimit limit(1000);
    const std::string written =
        refusal(Json{{"tool", "write"}, {"path", "precious.txt"}, {"content", std::string(5000, 'x')}});
    EXPECT_EQ(written.rfind(precious + ": ", 0), 0u) << written;
    const std::string edited = refusal(
        Json{{"tool", "edit"}, {"path", "precious.txt"}, {"old", "keep"}, {"new", std::string(5000, 'y')}});
    EXPECT_EQ(edited.rfind(precious + ": ", 0), 0u) << edited;
  }
  EXPECT_EQ(testing::read_file(precious), "keep me");
  EXPECT_EQ(fs::directory_iterator(home.path()) == fs::directory_iterator(), false);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file is left behind
}

// A file of 20 MB of line feeds read near its end, and 20 million one-byte occurrences replaced:
// lines and occurrences are counted, not kept, so neither needs much more than the file.
TEST_F(DevFileTest, ReadAndEditOfManySmallPiecesStayWithinTheirMemory) {
  constexpr std::size_t kAllowed = 120 * 1024 * 1024;
  home.write("feeds.txt", std::string(kMaxFileBytes, '\n'));
  EXPECT_TRUE(testing::within_memory(kAllowed, [&] {
    return read_text("feeds.txt", Json{{"offset", kMaxFileBytes - 1}}) == "20971519\t\n20971520\t";
  }));

  const std::size_t occurrences = 20000000;
  const std::string letters = home.write("letters.txt", std::string(occurrences, 'a'));
  EXPECT_TRUE(testing::within_memory(kAllowed, [&] {
    return text(Json{{"tool", "edit"},
                     {"path", "letters.txt"},
                     {"old", "a"},
                     {"new", "b"},
                     {"replace_all", true}}) == "Replaced 20000000 times in " + letters + ".";
  }));
  EXPECT_EQ(testing::read_file(letters), std::string(occurrences, 'b'));
}

// Beside folders and files, a link is listed with its own size, and a name that is not UTF-8
// with U+FFFD.
TEST_F(DevFileTest, ListShowsLinksAndNamesThatAreNotUtf8) {
  fs::create_directory(home.at("Zeta"));
  fs::create_directory(home.at("alpha"));
  home.write("apple.txt", "12345");
  home.write("Banana", "");
  home.write("b\xC3\x89ta", "x");  // an upper-case É sorts as é
  home.write("b\xFF", "xx");       // not UTF-8: shown with U+FFFD
  fs::create_symlink(home.at("Zeta"), home.at("link-to-folder"));
  const std::string expected = home.str() + " (7 entries):\n" +
                               "alpha/\n"
                               "Zeta/\n"
                               "apple.txt  (5 bytes)\n"
                               "Banana  (0 bytes)\n"
                               "b\xC3\x89ta  (1 bytes)\n"
                               "b" +
                               kBad +
                               "  (2 bytes)\n"
                               "link-to-folder  (" +
                               std::to_string(home.at("Zeta").size()) + " bytes)";
  EXPECT_EQ(text(Json{{"tool", "list"}}), expected);
  EXPECT_EQ(text(Json{{"tool", "list"}, {"path", "  "}}), expected);
  EXPECT_EQ(text(Json{{"tool", "list"}, {"path", "Zeta"}}), home.at("Zeta") + " (0 entries):");
  EXPECT_EQ(text(Json{{"tool", "list"}, {"path", "link-to-folder"}}),
            home.at("link-to-folder") + " (0 entries):");
  EXPECT_EQ(refusal(Json{{"tool", "list"}, {"path", "apple.txt"}}),
            "There is no folder " + home.at("apple.txt") + ".");
  EXPECT_EQ(refusal(Json{{"tool", "list"}, {"path", "nowhere"}}),
            "There is no folder " + home.at("nowhere") + ".");
}

}  // namespace
}  // namespace orvanta::dev
