/*
 * Decides which file a command word stands for, using a ProgramFlavor for the platform's rules and
 * a FileProbe for file facts, so either platform's rules can run against whatever probe is passed
 * in. Resolving turns the word into candidate paths, by folder and then by extension, and takes
 * the first that is_runnable_file accepts. Explaining a failure walks the same folders again, this
 * time looking for a batch file or script that resolving passes over. Nothing is cached, so each
 * call sees the file system as it is then.
 */
#include "programs/program_resolution_rules.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "platform/posix_paths.hpp"
#include "platform/windows_paths.hpp"

namespace orvanta::programs {
namespace {

constexpr std::string_view kMissingText = "There is no program '{}' on this PC.";

// `pattern` with each "{}" replaced by the next of `values`.
std::string fill_in(std::string_view pattern, std::initializer_list<std::string_view> values) {
  // The search moves along the pattern only, so a "{}" inside an inserted value is copied as text
  // and not filled again. Slots left over when the values run out stay as they are.
  std::string filled;
  auto value = values.begin();
  std::size_t at = 0;
  while (true) {
    const std::size_t slot = pattern.find("{}", at);
    if (slot == std::string_view::npos || value == values.end()) break;
    filled.append(pattern.substr(at, slot - at));
    filled.append(*value++);
    at = slot + 2;
  }
  filled.append(pattern.substr(at));
  return filled;
}

// The path as it is when it has one of `extensions`, then with each appended; the path alone when
// there are no extensions.
std::vector<std::string> candidates_by_extension(const platform::PathFlavor& paths, std::string_view path,
                                                 const std::vector<std::string_view>& extensions) {
  std::vector<std::string> candidates;
  // With {exe, com}, "node" gives node.exe and node.com but not plain "node", while "node.exe"
  // gives itself first, then node.exe.exe and node.exe.com.
  if (extensions.empty() || has_extension_in(paths, path, extensions)) candidates.emplace_back(path);
  for (std::string_view extension : extensions) candidates.push_back(append_extension(path, extension));
  return candidates;
}

// With batch extensions, the caller's candidates already end in one, so being a regular file is
// enough. Without them only the file's "#!" start can tell, and a failed read counts as no script.
bool is_script_file(const ProgramFlavor& flavor, const platform::FileProbe& probe, std::string_view path) {
  if (!platform::is_regular_file(probe, path)) return false;
  if (!flavor.batch_extensions.empty()) return true;
  const Result<bool, int> script = probe.starts_with_hash_bang(path);
  return script.ok() && *script;
}

// The first batch file or script that `path` leads to.
std::optional<std::string> find_script(const ProgramFlavor& flavor, const platform::FileProbe& probe,
                                       std::string_view path) {
  for (const std::string& candidate : candidates_by_extension(*flavor.paths, path, flavor.batch_extensions)) {
    if (is_script_file(flavor, probe, candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

const ProgramFlavor& windows_programs() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const ProgramFlavor windows{
      &platform::windows_path::flavor(),
      {"exe", "com"},
      {"cmd", "bat"},
      false,
      true,
      "'{}' is a batch file ({}), which runs through cmd.exe: Orvanta Agent never starts a shell. Choose the "
      "program it starts instead (like node.exe for npm).",
  };
  return windows;
}

const ProgramFlavor& posix_programs() {
  // With both extension lists empty, a path is its own only candidate, and the execute bit and the
  // "#!" check decide instead of the name.
  static const ProgramFlavor posix{
      &platform::posix_path::flavor(),
      {},
      {},
      true,
      false,
      "'{}' is a script ({}), which runs through another program: Orvanta Agent never starts a shell. Choose "
      "the program it starts instead (like node for npm).",
  };
  return posix;
}

std::string program_search_path(const platform::PathFlavor& paths, const std::optional<std::string>& path_env,
                                const std::vector<std::string>& extra_folders) {
  std::vector<std::string> folders;
  // An unset PATH starts from no folders, so the result then holds just the extras.
  if (path_env) folders = paths.split_search_path(*path_env);
  for (const std::string& extra : extra_folders) {
    // Compares with the extras added so far as well as PATH's entries, so an extra listed twice is
    // added once. PATH's own duplicates stay.
    const bool known = std::any_of(folders.begin(), folders.end(),
                                   [&](const std::string& folder) { return paths.same_path(folder, extra); });
    if (!known) folders.push_back(extra);
  }
  Result<std::string> joined = paths.join_search_path(folders);
  if (joined.ok()) return std::move(joined).value();
  return path_env.value_or(std::string());
}

std::vector<std::string> search_folders(const platform::PathFlavor& paths, std::string_view search_path) {
  std::vector<std::string> folders = paths.split_search_path(search_path);
  // A relative entry would make the program found depend on the current folder, so only absolute
  // ones are searched.
  folders.erase(std::remove_if(folders.begin(), folders.end(),
                               [&](const std::string& folder) { return !paths.is_absolute(folder); }),
                folders.end());
  return folders;
}

std::vector<std::string> program_candidates(const ProgramFlavor& flavor, std::string_view path) {
  return candidates_by_extension(*flavor.paths, path, flavor.program_extensions);
}

bool has_extension_in(const platform::PathFlavor& paths, std::string_view path,
                      const std::vector<std::string_view>& extensions) {
  const std::optional<std::string_view> extension = paths.extension(path);
  if (!extension) return false;
  // The listed extensions carry no dot, and letter case is ignored: "TOOL.EXE" matches "exe".
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](std::string_view listed) { return ascii::equal_ignoring_case(*extension, listed); });
}

// Adds to the name and never replaces an extension: "python3.11" with "exe" becomes
// "python3.11.exe".
std::string append_extension(std::string_view path, std::string_view extension) {
  std::string appended(path);
  appended += '.';
  appended += extension;
  return appended;
}

bool is_runnable_file(const ProgramFlavor& flavor, const platform::FileProbe& probe, std::string_view path) {
  // The name is checked before the probe is asked anything. An empty list means that names are not
  // restricted.
  if (!flavor.program_extensions.empty() &&
      !has_extension_in(*flavor.paths, path, flavor.program_extensions)) {
    return false;
  }
  if (flavor.needs_execute_bit) {
    // A failed probe, a folder or a missing execute bit all mean not runnable.
    const platform::ProbeResult entry = probe.metadata(path);
    if (!entry.ok() || entry->kind != platform::EntryKind::File || entry->is_link || !entry->executable) {
      return false;
    }
    // A file that cannot be read may still be run (execute-only); only a readable "#!" is a script.
    const Result<bool, int> script = probe.starts_with_hash_bang(path);
    return !(script.ok() && *script);
  }
  if (platform::is_regular_file(probe, path)) return true;
  if (!flavor.own_entry_counts) return false;
  // The file check above did not accept the path, so the entry itself is examined: it counts when
  // it can be read and is neither a folder nor a link.
  const platform::ProbeResult own = probe.link_metadata(path);
  return own.ok() && own->kind != platform::EntryKind::Folder && !own->is_link;
}

std::optional<std::string> find_program_on_path(const ProgramFlavor& flavor, const platform::FileProbe& probe,
                                                std::string_view word, std::string_view search_path) {
  // Folder order outranks extension order: tool.com in the first folder wins over tool.exe in the
  // second.
  for (const std::string& folder : search_folders(*flavor.paths, search_path)) {
    for (std::string& candidate : program_candidates(flavor, flavor.paths->join(folder, word))) {
      if (is_runnable_file(flavor, probe, candidate)) return std::move(candidate);
    }
  }
  return std::nullopt;
}

std::optional<std::string> resolve_program(const ProgramFlavor& flavor, const platform::FileProbe& probe,
                                           std::string_view word,
                                           const std::optional<std::string>& search_path) {
  // An absolute word is tried only where it points; when nothing runnable is there, the search
  // path is not consulted.
  if (flavor.paths->is_absolute(word)) {
    for (std::string& candidate : program_candidates(flavor, word)) {
      if (is_runnable_file(flavor, probe, candidate)) return std::move(candidate);
    }
    return std::nullopt;
  }
  // A bare name needs a search path; with none given, nothing is found.
  if (flavor.paths->is_bare_name(word) && search_path) {
    return find_program_on_path(flavor, probe, word, *search_path);
  }
  return std::nullopt;
}

std::string explain_missing_program(const ProgramFlavor& flavor, const platform::FileProbe& probe,
                                    std::string_view word, const std::optional<std::string>& search_path) {
  const platform::PathFlavor& paths = *flavor.paths;
  std::vector<std::string> folders;
  if (paths.is_absolute(word)) {
    folders.emplace_back();  // the word itself is the path tried
  } else if (paths.is_bare_name(word) && search_path) {
    folders = search_folders(paths, *search_path);
  }
  // Words that are neither absolute nor bare names are never found, so nothing is searched for them.
  for (const std::string& folder : folders) {
    // The first script in folder order is the one named in the answer.
    const std::optional<std::string> script = find_script(flavor, probe, paths.join(folder, word));
    if (script) {
      // The values fill the slots in order: first the word as typed, then the script's file name
      // without its folder, decoded lossily so that the sentence remains valid UTF-8.
      return fill_in(flavor.script_text, {word, text::decode_utf8_lossy(paths.file_name(*script))});
    }
  }
  return fill_in(kMissingText, {word});
}

}  // namespace orvanta::programs
