// Turning a command word into one program file, written once over a path flavour and a file
// probe so that the same steps serve the Windows rules (tested on an in-memory file system) and
// the host's own.
//
// Only an absolute word or a bare name is ever found: an absolute word is tried as it is, a bare
// name in each absolute folder of the search path in order, and the first folder with a program
// file wins. Nothing is cached, so a program installed or removed later is seen by the next call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_probe.hpp"
#include "platform/path_flavor.hpp"

namespace orvanta::programs {

// How one platform tells program files and scripts from other files.
struct ProgramFlavor {
  const platform::PathFlavor* paths = nullptr;
  // The extensions a program file must have. A path is tried as it is when it has one of them,
  // then with each appended. Empty: the path itself is the only candidate, whatever its name.
  std::vector<std::string_view> program_extensions;
  // The extensions of batch files, tried the same way when a program is missing. Empty: a script
  // is a regular file whose first two bytes are "#!".
  std::vector<std::string_view> batch_extensions;
  // A program file must also have an execute bit and must not start with "#!".
  bool needs_execute_bit = false;
  // An entry that is itself no folder and no link counts as a program file even when the entry
  // it leads to cannot be read (an app execution alias).
  bool own_entry_counts = false;
  // The refusal for a word that found a batch file or script: the word, then the file's name.
  std::string_view script_text;
};

// exe/com programs, cmd/bat batch files.
const ProgramFlavor& windows_programs();
// Executable regular files that do not start with "#!"; "#!" files are scripts.
const ProgramFlavor& posix_programs();
// The rules of the system this build runs on.
const ProgramFlavor& host_programs();

// PATH's entries, all kept, then each extra folder that no entry so far equals; PATH unchanged
// (the empty text when unset) when the list cannot be written as a search path.
std::string program_search_path(const platform::PathFlavor& paths, const std::optional<std::string>& path_env,
                                const std::vector<std::string>& extra_folders);

// The search path's absolute entries, in order.
std::vector<std::string> search_folders(const platform::PathFlavor& paths, std::string_view search_path);

// The paths tried for `path`, in order.
std::vector<std::string> program_candidates(const ProgramFlavor& flavor, std::string_view path);

// The path's extension is one of `extensions`, ASCII letters compared without regard to case.
bool has_extension_in(const platform::PathFlavor& paths, std::string_view path,
                      const std::vector<std::string_view>& extensions);

// The whole path text, a point, and `extension` (never replacing an extension).
std::string append_extension(std::string_view path, std::string_view extension);

bool is_runnable_file(const ProgramFlavor& flavor, const platform::FileProbe& probe, std::string_view path);

// The bare-name search: the first runnable candidate in the first folder that has one.
std::optional<std::string> find_program_on_path(const ProgramFlavor& flavor, const platform::FileProbe& probe,
                                                std::string_view word, std::string_view search_path);

std::optional<std::string> resolve_program(const ProgramFlavor& flavor, const platform::FileProbe& probe,
                                           std::string_view word,
                                           const std::optional<std::string>& search_path);

// The refusal for a word that resolve_program did not find: the batch file or script it found
// instead, or "There is no program '{}' on this PC.".
std::string explain_missing_program(const ProgramFlavor& flavor, const platform::FileProbe& probe,
                                    std::string_view word, const std::optional<std::string>& search_path);

}  // namespace orvanta::programs
