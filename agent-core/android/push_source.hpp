// Which files of this PC android_push may send to a phone. The Android switch alone opens no file
// of the PC: a file must lie in a folder that the person shares in Orvanta Agent (the folder
// tools' own rule, with every link followed and the agent's own files left out), unless the
// person has let Orvanta use this PC as a developer (which opens every file anyway).
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Done when `file` may be sent: any file with any_file, else an existing file inside a shared
// folder by folders::path_in_shared_folders. Otherwise the refusal, which names both ways the
// person can allow it.
Status<> check_push_source(std::string_view file, const PushSources& sources);

}  // namespace orvanta::android
