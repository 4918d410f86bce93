/*
 * Asks the host's file probe about real entries on a POSIX disk and compares its answers. The
 * fixture fills a temporary folder with files, a folder, a pipe and links, and the tests query
 * them by name. One query follows links and another describes the link itself, so the same name
 * can give two different answers. Failures are compared as plain errno values. The case tables
 * rely on the names and contents set up in the fixture, so the two have to change together.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_probe.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so a changed time or an added link in one
// test never reaches another.
class PosixFileProbeTest : public ::testing::Test {
 protected:
  PosixFileProbeTest() {
    // The literal is split after \x7f because a hex escape swallows every hex digit that follows:
    // joined up, the E of ELF would become part of the escape.
    fs::permissions(dir.write("program",
                              "\x7f"
                              "ELF...."),
                    fs::perms(0755));
    fs::permissions(dir.write("script", "#!/bin/sh\n"), fs::perms(0755));
    dir.write("plain", "#");
    dir.write("empty", "");
    fs::create_directory(dir.at("folder"));
    fs::create_symlink(dir.at("program"), dir.at("link"));
    fs::create_symlink(dir.at("missing"), dir.at("broken"));
    fs::create_directory_symlink(dir.at("folder"), dir.at("folderlink"));
    // ASSERT macros return from the function and do not compile in a constructor, hence EXPECT
    // here.
    EXPECT_EQ(::mkfifo(dir.at("pipe").c_str(), 0600), 0);
  }
  const FileProbe& probe = host_file_probe();
  testing::TempDir dir;
};

TEST_F(PosixFileProbeTest, MetadataFollowsLinks) {
  struct Case {
    const char* name;
    EntryKind kind;
    bool executable;
  };
  // Execute bits on a folder grant search, so folders count as executable; the pipe, made with
  // mode 0600, has none.
  const std::vector<Case> cases = {
      {"program", EntryKind::File, true}, {"script", EntryKind::File, true},
      {"plain", EntryKind::File, false},  {"folder", EntryKind::Folder, true},
      {"link", EntryKind::File, true},    {"folderlink", EntryKind::Folder, true},
      {"pipe", EntryKind::Other, false},
  };
  for (const auto& c : cases) {
    const ProbeResult entry = probe.metadata(dir.at(c.name));
    ASSERT_TRUE(entry.ok()) << c.name;
    EXPECT_EQ(entry->kind, c.kind) << c.name;
    EXPECT_EQ(entry->executable, c.executable) << c.name;
    // Holds for link and folderlink too, since the answer describes what they lead to.
    EXPECT_FALSE(entry->is_link) << c.name;
    EXPECT_EQ(entry->attributes, 0u) << c.name;
  }
  // One byte \x7f and the seven of "ELF....".
  EXPECT_EQ(probe.metadata(dir.at("program"))->size, 8u);
}

TEST_F(PosixFileProbeTest, LinkMetadataSeesTheLinkItself) {
  // The broken link succeeds here because its target is never looked up.
  for (const char* name : {"link", "broken", "folderlink"}) {
    const ProbeResult own = probe.link_metadata(dir.at(name));
    ASSERT_TRUE(own.ok()) << name;
    EXPECT_TRUE(own->is_link) << name;
    // A link's own kind is Other even when it leads to a file or a folder.
    EXPECT_EQ(own->kind, EntryKind::Other) << name;
  }
  EXPECT_FALSE(probe.link_metadata(dir.at("program"))->is_link);
}

TEST_F(PosixFileProbeTest, LastWriteTimeIsTheModificationTime) {
  // The access time comes first, the modification time second. They differ by 500 ns, so a clock
  // that fine shows which one was read.
  const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.at("plain").c_str(), times, 0), 0);
  // The cast rounds as the system clock does: on a microsecond clock the 500 ns become 0.
  const auto expected =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(1'000'000'000) + std::chrono::nanoseconds(500)));
  EXPECT_EQ(probe.metadata(dir.at("plain"))->last_write, expected);
}

TEST_F(PosixFileProbeTest, FailuresGiveErrno) {
  struct Case {
    std::string path;
    int error;
  };
  // Cut at its NUL, the last path would name the missing "pro" and give ENOENT; EINVAL shows that
  // the whole string is checked.
  const std::vector<Case> cases = {
      {dir.at("missing"), ENOENT},
      {dir.at("broken"), ENOENT},
      {dir.at("plain") + "/x", ENOTDIR},
      {dir.at("pro") + std::string(1, '\0') + "gram", EINVAL},
  };
  for (const auto& c : cases) {
    const ProbeResult entry = probe.metadata(c.path);
    ASSERT_FALSE(entry.ok()) << c.path;
    EXPECT_EQ(entry.error(), c.error) << c.path;
  }
}

TEST_F(PosixFileProbeTest, HashBangIsReadFromTheFirstTwoBytes) {
  struct Case {
    const char* name;
    bool expected;
  };
  // One byte or none is an answer of false, not an error. The pipe has no writer, so a blocking
  // open for reading would hang the test.
  const std::vector<Case> cases = {
      {"script", true}, {"program", false}, {"plain", false}, {"empty", false}, {"pipe", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(probe.starts_with_hash_bang(dir.at(c.name)).value(), c.expected) << c.name;
  fs::create_symlink(dir.at("script"), dir.at("scriptlink"));
  EXPECT_TRUE(probe.starts_with_hash_bang(dir.at("scriptlink")).value());
  // A missing file and a folder are errors, kept apart from a plain false.
  EXPECT_EQ(probe.starts_with_hash_bang(dir.at("missing")).error(), ENOENT);
  EXPECT_EQ(probe.starts_with_hash_bang(dir.at("folder")).error(), EISDIR);
}

TEST_F(PosixFileProbeTest, RegularFileMeansARegularFileAfterLinks) {
  struct Case {
    const char* name;
    bool expected;
  };
  // This query gives only a bool, so broken and missing entries come out as false.
  const std::vector<Case> cases = {
      {"program", true}, {"plain", true},       {"link", true},  {"broken", false},
      {"folder", false}, {"folderlink", false}, {"pipe", false}, {"missing", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_regular_file(probe, dir.at(c.name)), c.expected) << c.name;
}

}  // namespace
}  // namespace orvanta::platform
