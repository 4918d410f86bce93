// The texts that name the system: the Windows build keeps Windows' words, this host says its own,
// and the build chooses the table of the system it is built for.
#include "base/host_texts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

// One table beside the words expected of it. `texts` is a reference, so the checks read the
// program's own table and not a copy.
struct HostCase {
  const HostTexts& texts;
  const char* secret_gone_note;
  const char* secret_store;
  const char* system_name;
  const char* no_adb_sentence;
  const char* not_a_program_file;
  const char* file_manager_failure;
  const char* disk_reason;
  const char* settings_reason;
};

TEST(HostTexts, EachSystemNamesItsOwnFacts) {
  // Both tables are compared on every system, so a changed word in the Linux table also fails the
  // Windows build's test. The initializers are positional and follow the order of HostCase's
  // fields; since those after `texts` share one type, two swapped texts would still compile.
  const HostCase cases[] = {
      {kWindowsTexts, "This PC's pairing key is no longer in the Credential Manager. Pair it again.",
       "The Credential Manager", "Windows",
       "adb is not on this PC. The person installs Android's platform-tools (with Android Studio, or the SDK "
       "Platform-Tools for Windows) and plugs the phone in with USB debugging on.",
       " is not a program on Windows (only an .exe or .com file is): run it through its interpreter, like "
       "python ",
       "File Explorer could not be asked: ", "it works on disks, backups or how Windows starts",
       "it changes Windows' settings, accounts, permissions, services, software or logs"},
      {kLinuxTexts, "This PC's pairing key is no longer in the keyring. Pair it again.", "The keyring",
       "Linux",
       "adb is not on this PC. The person installs Android's platform-tools (with Android Studio, the SDK "
       "Platform-Tools for Linux, or the system's adb package) and plugs the phone in with USB debugging on.",
       " is not a program on this PC (only a file with an execute bit that does not start with #! is): run "
       "it "
       "through its interpreter, like python ",
       "The file manager could not be asked: ", "it works on disks, backups or how this PC starts",
       "it changes this PC's settings, accounts, permissions, services, software or logs"},
  };
  for (const HostCase& c : cases) {
    // The checks below are the same lines for both tables; the trace adds the system's name to a
    // failure, which tells them apart.
    SCOPED_TRACE(c.system_name);
    EXPECT_EQ(c.texts.secret_gone_note, c.secret_gone_note);
    EXPECT_EQ(c.texts.secret_store, c.secret_store);
    EXPECT_EQ(c.texts.system_name, c.system_name);
    EXPECT_EQ(c.texts.no_adb_sentence, c.no_adb_sentence);
    EXPECT_EQ(c.texts.not_a_program_file, c.not_a_program_file);
    EXPECT_EQ(c.texts.file_manager_failure, c.file_manager_failure);
    EXPECT_EQ(c.texts.disk_reason, c.disk_reason);
    EXPECT_EQ(c.texts.settings_reason, c.settings_reason);
  }
#ifdef _WIN32
  // Addresses are compared, not words: kHostTexts has to be the chosen table itself, and a copy
  // with equal texts would fail. Only this choice depends on the build's system, so each build
  // checks its own branch.
  EXPECT_EQ(&kHostTexts, &kWindowsTexts);
#else
  EXPECT_EQ(&kHostTexts, &kLinuxTexts);
#endif
}

}  // namespace
}  // namespace orvanta
