// The person's texts that name a fact of the system the program runs on: where the pairing key
// is kept, the system's name, where Android's tools come from, what counts as a program file, and
// the file manager, and what the any-program guard says the system's own programs do. The Windows build says Windows' facts; the other builds say this host's.
#pragma once

#include <string_view>

namespace orvanta {

struct HostTexts {
  // The pairing's note when the link secret has gone from its store.
  std::string_view secret_gone_note;
  // The store of the link secret, at the start of its error sentences ("{} could not be read: ").
  std::string_view secret_store;
  // "Orvanta Agent for {} cannot do '...'."
  std::string_view system_name;
  // The answer while no adb program is on the program search path.
  std::string_view no_adb_sentence;
  // What follows the quoted name of a skill's file that is not a program file, before the name
  // again: "... like python {}."
  std::string_view not_a_program_file;
  // The refusal when the file manager cannot be started on a folder, before the system's text.
  std::string_view file_manager_failure;
  // The any-program guard's reasons for the programs that work on how the system starts, and on
  // its settings.
  std::string_view disk_reason;
  std::string_view settings_reason;
};

inline constexpr HostTexts kWindowsTexts{
    .secret_gone_note = "This PC's pairing key is no longer in the Credential Manager. Pair it again.",
    .secret_store = "The Credential Manager",
    .system_name = "Windows",
    .no_adb_sentence =
        "adb is not on this PC. The person installs Android's platform-tools (with Android "
        "Studio, or the SDK Platform-Tools for Windows) and plugs the phone in with USB "
        "debugging on.",
    .not_a_program_file =
        " is not a program on Windows (only an .exe or .com file is): run it through its "
        "interpreter, like python ",
    .file_manager_failure = "File Explorer could not be asked: ",
    .disk_reason = "it works on disks, backups or how Windows starts",
    .settings_reason = "it changes Windows' settings, accounts, permissions, services, software or logs",
};

inline constexpr HostTexts kLinuxTexts{
    .secret_gone_note = "This PC's pairing key is no longer in the keyring. Pair it again.",
    .secret_store = "The keyring",
    .system_name = "Linux",
    .no_adb_sentence =
        "adb is not on this PC. The person installs Android's platform-tools (with Android "
        "Studio, the SDK Platform-Tools for Linux, or the system's adb package) and plugs "
        "the phone in with USB debugging on.",
    .not_a_program_file =
        " is not a program on this PC (only a file with an execute bit that does not start "
        "with #! is): run it through its interpreter, like python ",
    .file_manager_failure = "The file manager could not be asked: ",
    .disk_reason = "it works on disks, backups or how this PC starts",
    .settings_reason = "it changes this PC's settings, accounts, permissions, services, software or logs",
};

#ifdef _WIN32
inline constexpr const HostTexts& kHostTexts = kWindowsTexts;
#else
inline constexpr const HostTexts& kHostTexts = kLinuxTexts;
#endif

}  // namespace orvanta
