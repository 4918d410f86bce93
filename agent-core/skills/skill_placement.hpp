// Placing a skill's files: copying them from the skill cache into the skill's own folder (the
// folder named like the skill in "skills" of the state folder), where its scripts run.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "state/state.hpp"

namespace orvanta::skills {

// Places `files` (the listing's files, in listing order) from `cache_dir` into `skill_dir`, and
// removes the files of `previous_files` (those the last placement of this skill put there) that
// the listing no longer has. Stops at the first failure with one sentence:
//   "The skill's folder is a link or a file: move it away, then allow it again."
//   "The skill's folder could not be written: {}"              (the folder cannot be created)
//   "'{}' was not downloaded as listed."                       (cache entry unreadable or changed)
//   "'{}' in the skill's folder is in the way of '{}': move it, then allow it again."
//   "A folder is in the way of '{}': move it, then allow it again."
//   "{} could not be written: {}"                              (file_error_text, listed path)
// Every cache entry is read and checked against its id before anything in the skill's folder
// changes. Each file is written to ".<name>.orvanta-part" beside it, flushed, then renamed into
// place, so an interrupted placement leaves a folder that the next placement repairs. Nothing
// is ever followed through a link: every folder on a file's way is opened without following one,
// and a link where a file goes is replaced, never written through. Only entries that an earlier
// placement put there are deleted, and only inside the skill's folder; a previous path that
// breaks the skill-file path rule is passed over. The folder's own name must be a skill name.
//
// Files whose listed path is in `program_paths` (the in-folder programs of the skill's scripts)
// get execute permission, which this host requires of a program file.
Status<> place_skill_files(std::string_view skill_dir, std::string_view cache_dir,
                           const std::vector<state::SyncedFile>& files,
                           const std::vector<state::SyncedFile>& previous_files,
                           const std::set<std::string>& program_paths = {});

// "{} could not be written: {}" with the path and the operating system's text of the error.
std::string file_error_text(std::string_view path, int error_number);

}  // namespace orvanta::skills
