/*
 * Tests the in-memory file probe, which answers for a declared set of Windows paths without
 * touching a disk. The fixture declares files, folders, links, a junction, an app alias and a
 * reparse point that cannot be followed. The tests then look them up through the same queries a
 * host probe offers: following links, describing the entry itself and reading the first bytes.
 * Expected failures are Windows error codes, so the outcome does not depend on the system the
 * tests run on.
 */
#include "platform/memory_file_probe.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvanta::platform {
namespace {

class MemoryFileProbeTest : public ::testing::Test {
 protected:
  MemoryFileProbeTest() {
    // The folder C:\bin is never declared; adding a file below it brings it into being.
    probe.add_file("C:\\bin\\tool.exe", "MZ-program",
                   MemoryFileProbe::Time(std::chrono::seconds(1'000'000'000)));
    probe.add_file("C:\\bin\\script.cmd", "#!not really");
    probe.add_folder("C:\\real");
    probe.add_file("C:\\real\\inner.exe", "MZ");
    probe.add_symlink("C:\\bin\\link.exe", "C:\\bin\\tool.exe");
    // Read from the link's own folder: ..\real from C:\bin leads to C:\real\inner.exe.
    probe.add_symlink("C:\\bin\\relative.exe", "..\\real\\inner.exe");
    probe.add_symlink("C:\\bin\\broken.exe", "C:\\bin\\missing.exe");
    // The last argument makes this a link to a folder, which shows in the link's own kind.
    probe.add_symlink("C:\\bin\\folderlink", "C:\\real", true);
    probe.add_junction("C:\\j", "C:\\real");
    probe.add_app_alias("C:\\apps\\python.exe");
    probe.add_symlink("C:\\loop\\a", "C:\\loop\\b");
    probe.add_symlink("C:\\loop\\b", "C:\\loop\\a");
    probe.add_file("\\\\server\\share\\x.exe");
    // The third argument is the error that following this entry gives.
    probe.add_reparse_point("C:\\cloud\\doc.exe", kCloudTag, kCloudProviderNotRunning);
  }
  static constexpr std::uint32_t kCloudTag = 0x9000001A;
  static constexpr int kCloudProviderNotRunning = 362;
  MemoryFileProbe probe;
};

TEST_F(MemoryFileProbeTest, FilesAndFoldersCarryWindowsAttributes) {
  const ProbeResult file = probe.metadata("C:\\bin\\tool.exe");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->kind, EntryKind::File);
  EXPECT_EQ(file->attributes, kAttributeArchive);
  // The size comes from the declared content: "MZ-program" has 10 bytes.
  EXPECT_EQ(file->size, 10u);
  EXPECT_EQ(file->last_write, MemoryFileProbe::Time(std::chrono::seconds(1'000'000'000)));
  EXPECT_FALSE(file->is_link);
  // An undeclared parent, the drive's root and a name with a trailing separator all count as
  // folders.
  for (const char* folder : {"C:\\bin", "C:\\", "C:\\real\\"}) {
    const ProbeResult entry = probe.metadata(folder);
    ASSERT_TRUE(entry.ok()) << folder;
    EXPECT_EQ(entry->kind, EntryKind::Folder) << folder;
    EXPECT_EQ(entry->attributes, kAttributeDirectory) << folder;
  }
}

TEST_F(MemoryFileProbeTest, LookupsFollowWindowsPathRulesAndIgnoreCase) {
  // Forward slashes, doubled separators, dot components, the verbatim prefix and letter case all
  // lead to the same entries.
  for (const char* spelling : {"c:/BIN/Tool.EXE", "C:\\bin\\\\.\\tool.exe", "C:\\real\\..\\bin\\tool.exe",
                               "\\\\?\\C:\\bin\\tool.exe", "\\\\SERVER\\Share\\X.exe"}) {
    EXPECT_TRUE(probe.metadata(spelling).ok()) << spelling;
  }
}

TEST_F(MemoryFileProbeTest, FailuresGiveWindowsErrorCodes) {
  struct Case {
    const char* path;
    int error;
  };
  // Only a missing last component gives "file not found". A missing folder, a file used as a
  // folder, an unknown drive and a relative path give "path not found". The broken link reports
  // the error of its missing target.
  const std::vector<Case> cases = {
      {"C:\\bin\\missing.exe", kErrorFileNotFound},
      {"C:\\nowhere\\tool.exe", kErrorPathNotFound},
      {"C:\\bin\\tool.exe\\x", kErrorPathNotFound},
      {"D:\\tool.exe", kErrorPathNotFound},
      {"bin\\tool.exe", kErrorPathNotFound},
      {"C:\\bin\\broken.exe", kErrorFileNotFound},
      {"C:\\apps\\python.exe", kErrorCantAccessFile},
      {"C:\\loop\\a", kErrorCantResolveFilename},
      {"C:\\cloud\\doc.exe", kCloudProviderNotRunning},
  };
  for (const auto& c : cases) {
    const ProbeResult entry = probe.metadata(c.path);
    ASSERT_FALSE(entry.ok()) << c.path;
    EXPECT_EQ(entry.error(), c.error) << c.path;
  }
}

TEST_F(MemoryFileProbeTest, LinksAreFollowedOnlyWhenAsked) {
  struct Case {
    const char* path;
    EntryKind followed_kind;
    EntryKind own_kind;
    std::uint32_t own_tag;
    bool own_is_link;
  };
  // A link's own kind follows its target's type here, unlike on POSIX, where it is Other; telling
  // links apart takes is_link or the tag.
  const std::vector<Case> cases = {
      {"C:\\bin\\link.exe", EntryKind::File, EntryKind::File, kReparseTagSymlink, true},
      {"C:\\bin\\relative.exe", EntryKind::File, EntryKind::File, kReparseTagSymlink, true},
      {"C:\\bin\\folderlink", EntryKind::Folder, EntryKind::Folder, kReparseTagSymlink, true},
      {"C:\\j", EntryKind::Folder, EntryKind::Folder, kReparseTagMountPoint, true},
  };
  for (const auto& c : cases) {
    const ProbeResult followed = probe.metadata(c.path);
    ASSERT_TRUE(followed.ok()) << c.path;
    EXPECT_EQ(followed->kind, c.followed_kind) << c.path;
    EXPECT_FALSE(followed->is_link) << c.path;
    // Following reports the target alone, so no trace of the link is left.
    EXPECT_FALSE(followed->is_reparse_point()) << c.path;
    const ProbeResult own = probe.link_metadata(c.path);
    ASSERT_TRUE(own.ok()) << c.path;
    EXPECT_EQ(own->kind, c.own_kind) << c.path;
    EXPECT_TRUE(own->is_reparse_point()) << c.path;
    EXPECT_EQ(own->reparse_tag, c.own_tag) << c.path;
    EXPECT_EQ(own->is_link, c.own_is_link) << c.path;
  }
  // A link on the way is followed even when the last component is not.
  EXPECT_TRUE(probe.link_metadata("C:\\j\\inner.exe").ok());
  // The target is never looked up, so a broken link can still be described.
  EXPECT_TRUE(probe.link_metadata("C:\\bin\\broken.exe").ok());
}

TEST_F(MemoryFileProbeTest, AppAliasIsAReparsePointWithoutTheNameSurrogateBit) {
  const ProbeResult own = probe.link_metadata("C:\\apps\\python.exe");
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own->kind, EntryKind::File);
  EXPECT_TRUE(own->is_reparse_point());
  EXPECT_EQ(own->reparse_tag, kReparseTagAppExecLink);
  // A reparse point is not always a link: this one fails to open when followed, yet is_link stays
  // false.
  EXPECT_FALSE(own->is_link);
}

TEST_F(MemoryFileProbeTest, RegularFileRule) {
  struct Case {
    const char* path;
    bool expected;
  };
  // The app alias counts as a regular file although metadata fails on it, so the rule cannot rest
  // on the following query alone. The cloud entry fails there too, but stays false.
  const std::vector<Case> cases = {
      {"C:\\bin\\tool.exe", true},
      {"C:\\bin\\link.exe", true},
      {"C:\\j\\inner.exe", true},
      {"C:\\apps\\python.exe", true},
      {"C:\\bin\\broken.exe", false},
      {"C:\\bin\\folderlink", false},
      {"C:\\j", false},
      {"C:\\bin", false},
      {"C:\\bin\\missing.exe", false},
      {"C:\\loop\\a", false},
      {"C:\\cloud\\doc.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_regular_file(probe, c.path), c.expected) << c.path;
}

TEST_F(MemoryFileProbeTest, HashBangReadsTheFileALinkLeadsTo) {
  EXPECT_TRUE(probe.starts_with_hash_bang("C:\\bin\\script.cmd").value());
  // Answers for tool.exe, which starts with MZ.
  EXPECT_FALSE(probe.starts_with_hash_bang("C:\\bin\\link.exe").value());
  // Opening a folder as a file is denied on Windows; the POSIX probe gives EISDIR.
  EXPECT_EQ(probe.starts_with_hash_bang("C:\\bin").error(), kErrorAccessDenied);
  EXPECT_EQ(probe.starts_with_hash_bang("C:\\bin\\broken.exe").error(), kErrorFileNotFound);
}

// A bad declaration is a mistake in a test's setup, so it throws rather than returning an error
// code as a lookup does.
TEST_F(MemoryFileProbeTest, DeclaringARelativePathOrARootIsRefused) {
  EXPECT_THROW(probe.add_file("bin\\tool.exe"), std::invalid_argument);
  EXPECT_THROW(probe.add_folder("C:\\"), std::invalid_argument);
}

}  // namespace
}  // namespace orvanta::platform
