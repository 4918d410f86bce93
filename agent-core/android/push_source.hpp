// Which files of this PC android_push and android_install may send to a phone, and the file
// opened for adb. The Android switch alone opens no file of the PC: a file must lie in a folder
// that the person shares in Orvanta Agent (the folder tools' own rule, with every link followed
// and the agent's own files left out), unless the person has let Orvanta use this PC as a
// developer (which opens every file anyway).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "android/sent_file.hpp"
#include "base/result.hpp"
#include "folders/folder_access.hpp"
#include "state/state.hpp"

namespace orvanta::android {

struct PushSources {
  bool any_file = false;                    // developer access is on
  std::vector<std::string> shared_folders;  // the shared folders' paths, as stored
  folders::AgentFiles own_files;            // never sent, even from a shared folder
};

// The sources a State copy allows: its `dev_access` and its folders.
PushSources push_sources_of(const state::State& state, folders::AgentFiles own_files = {});

// The canonical path of the existing `file` when it may be sent: any file with any_file (a path
// that has none fails with the system's text), else a file inside a shared folder by
// folders::path_in_shared_folders. Otherwise the refusal, which names both ways the person can
// allow it.
Result<std::string> check_push_source(std::string_view file, const PushSources& sources);

// The absolute path `file` checked by check_push_source and opened once for adb (SentFile), so
// that the file sent is the file checked. `not_a_file` is the tool's text for a path that names
// no regular file.
Result<SentFile> open_push_source(std::string_view file, const PushSources& sources,
                                  std::string_view not_a_file);

}  // namespace orvanta::android
