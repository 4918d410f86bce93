// The host probe, the File and Folder handles and the atomic write on real Windows files: their
// attributes, a read-only file, and a junction where the system makes one.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file.hpp"
#include "platform/file_probe.hpp"
#include "platform/host_fs.hpp"
#include "platform/link_chain.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;

// Describes a link itself, not its target. A failure gives INVALID_FILE_ATTRIBUTES, which has all
// bits set, so testing a single bit means something only for a path that exists.
DWORD attributes_of(const std::string& path) { return ::GetFileAttributesW(wide_from_utf8(path).c_str()); }

// Replaces the whole set of settable attributes instead of adding to it. A failed ASSERT leaves
// only this helper; the calling test goes on.
void set_attributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(::SetFileAttributesW(wide_from_utf8(path).c_str(), attributes));
}

// Makes `path` (an empty folder) a junction to the folder `target`; false where the system
// makes no junctions.
bool make_junction(const std::string& path, const std::string& target) {
  const std::wstring substitute = L"\\??\\" + wide_from_utf8(target);
  const std::wstring print = wide_from_utf8(target);
  // Counted in bytes, with a terminator after each name. For the target C:\t the names have 8 and
  // 4 characters, so this is (9 + 5) * 2 = 28.
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  // Eight bytes of header (tag, length, reserved), then eight for two offsets and two lengths,
  // then the names. The vector starts zeroed, which leaves the reserved field 0.
  std::vector<unsigned char> data(8 + 8 + names);
  // Copies bytes, so no pointer cast or alignment matters. The fields hold 16 bits, so names have
  // to stay below 64 KB.
  const auto put16 = [&data](std::size_t at, std::size_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(data.data() + at, &v, 2);
  };
  const std::uint32_t tag = kReparseTagMountPoint;
  std::memcpy(data.data(), &tag, 4);
  put16(4, 8 + names);  // the data after the first 8 bytes
  put16(8, 0);          // the substitute name, at the start
  // Lengths leave the terminator out, while the offset of the print name steps over it: for C:\t
  // the length is 16 and the next offset 18.
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // the print name after it
  put16(14, print.size() * sizeof(wchar_t));
  // Offsets count from byte 16, where the names begin.
  std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS; the other flag opens the entry itself
  // rather than anything it leads to.
  const HANDLE folder = ::CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  DWORD ignored = 0;
  const BOOL made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                                      static_cast<DWORD>(data.size()), nullptr, 0, &ignored, nullptr);
  ::CloseHandle(folder);
  // Needs both the call's own success and the reparse bit on the entry, so a system that accepts
  // the request without making a junction counts as making none.
  return made && (attributes_of(path) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(WindowsFileProbe, TellsTheAttributesOfRealFilesAndFolders) {
  const testing::TempDir dir;
  const std::string file = dir.write("hidden.txt", "12345");
  set_attributes(file, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  fs::create_directory(path_from_utf8(dir.at("sub")));
  const FileProbe& probe = host_file_probe();

  // The file and the folder are no links, so both queries have to agree on them.
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "following links" : "the entry itself");
    const ProbeResult entry = follow ? probe.metadata(file) : probe.link_metadata(file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, EntryKind::File);
    EXPECT_FALSE(entry->is_link);
    // Masked, so that other attributes the file system may add do not matter.
    EXPECT_EQ(entry->attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(entry->size, 5u);
    EXPECT_EQ(entry->reparse_tag, 0u);
    const ProbeResult folder = follow ? probe.metadata(dir.at("sub")) : probe.link_metadata(dir.at("sub"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->kind, EntryKind::Folder);
    EXPECT_NE(folder->attributes & kAttributeDirectory, 0u);
  }
  EXPECT_TRUE(is_regular_file(file));
  EXPECT_FALSE(is_regular_file(dir.at("sub")));
  EXPECT_TRUE(is_folder(dir.at("sub")));
  // A missing last component and a missing folder on the way have different codes on Windows.
  EXPECT_EQ(probe.metadata(dir.at("missing")).error(), kErrorFileNotFound);
  EXPECT_EQ(probe.metadata(dir.at("missing\\x")).error(), kErrorPathNotFound);
  // As a search pattern this would match hidden.txt, so a lookup by search must not take it as a
  // name.
  EXPECT_FALSE(probe.link_metadata(dir.at("*.txt")));  // a wildcard names no file
  EXPECT_EQ(probe.starts_with_hash_bang(file).value(), false);
}

TEST(WindowsFiles, CanonicalPathsAndErrorTexts) {
  const testing::TempDir dir;
  dir.write("Sub\\File.txt", "x");
  // Asked in lower case and with a dot component, so both the spelling and the dot have to be
  // resolved.
  const Result<std::string> canonical = canonical_path(dir.at("sub\\.\\file.txt"));
  ASSERT_TRUE(canonical) << canonical.error();
  // With position 0, rfind looks only at the start, so npos means that the prefix is absent.
  EXPECT_EQ(canonical->rfind("\\\\?\\", 0), std::string::npos);  // without the verbatim prefix
  EXPECT_TRUE(same_path(*canonical, canonical_path(dir.at("Sub\\File.txt")).value()));
  EXPECT_EQ(file_name(*canonical), "File.txt");  // as the disk spells it
  EXPECT_TRUE(lies_below(*canonical, canonical_path(dir.str()).value()));

  // The wording depends on the system's language, so only the number at the end and the presence
  // of a real text are checked. System messages usually end in a line break, which has to be gone.
  const std::string denied = os_error_text(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(denied.ends_with(" (os error 5)")) << denied;
  EXPECT_NE(denied, "Unknown error (os error 5)");
  EXPECT_EQ(denied.find('\n'), std::string::npos);
}

TEST(WindowsAtomicFile, AReplacedFileKeepsItsAttributesAndAReadOnlyOneIsNotReplaced) {
  const testing::TempDir dir;
  const std::string path = dir.write("notes.txt", "old");
  set_attributes(path, FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(write_file_atomically(path, "new"));
  EXPECT_EQ(testing::read_file(path), "new");
  EXPECT_NE(attributes_of(path) & FILE_ATTRIBUTE_HIDDEN, 0u);

  // This also drops the hidden attribute, as the whole set is replaced.
  set_attributes(path, FILE_ATTRIBUTE_READONLY);
  const AtomicWriteResult refused = write_file_atomically(path, "newer");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error_number, ERROR_ACCESS_DENIED);
  EXPECT_EQ(testing::read_file(path), "new");
  // A read-only file cannot simply be deleted on Windows, so the attribute is cleared before the
  // test ends.
  set_attributes(path, FILE_ATTRIBUTE_NORMAL);
  // Neither the finished write nor the refused one leaves a temporary file behind.
  EXPECT_EQ(testing::names_in(dir.str()), std::vector<std::string>{"notes.txt"});
}

TEST(WindowsFiles, AJunctionIsALinkThatNothingFollowsUnlessTold) {
  const testing::TempDir dir;
  dir.write("target\\inside.txt", "x");
  // The junction is set on an existing empty folder, so that has to be made first.
  fs::create_directory(path_from_utf8(dir.at("junction")));
  if (!make_junction(dir.at("junction"), dir.at("target"))) GTEST_SKIP() << "this system makes no junctions";

  const ProbeResult own = host_file_probe().link_metadata(dir.at("junction"));
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->is_link);
  EXPECT_EQ(own->reparse_tag, kReparseTagMountPoint);
  EXPECT_FALSE(is_regular_file(dir.at("junction")));

  const Result<Folder, int> folder = Folder::open(dir.str());
  ASSERT_TRUE(folder);
  // The error differs from not_a_folder, so a caller can tell a link from a file in the folder's
  // place.
  EXPECT_EQ(folder->open_folder("junction").error(), file_error::too_many_links());
  EXPECT_FALSE(folder->open_file("junction"));
  EXPECT_TRUE(folder->entry_info("junction").value().is_link);
  // Stays false if the name is not listed at all, so one check covers both a missing and a wrongly
  // described entry.
  bool listed_as_link = false;
  const std::vector<ListedEntry> entries = folder->entries().value();
  for (const ListedEntry& entry : entries) {
    if (entry.name == "junction") listed_as_link = entry.is_link && entry.kind == EntryKind::Other;
  }
  EXPECT_TRUE(listed_as_link);
  EXPECT_FALSE(Folder::open(dir.at("junction")));
  EXPECT_TRUE(Folder::open(dir.at("junction"), true));

  const std::vector<std::string> chain = link_chain(dir.at("junction"));
  // Guards chain[1]. The first element is the junction itself; a canonical path may follow the
  // target when the temporary folder is spelled differently.
  ASSERT_GE(chain.size(), 2u);
  EXPECT_TRUE(same_path(chain[1], dir.at("target")));
}

}  // namespace
}  // namespace orvanta::platform
