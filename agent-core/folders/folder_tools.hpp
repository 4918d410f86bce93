// The four folder tools that the cloud's AI reaches through one folder_call: folder_list,
// folder_read, folder_write and folder_find, each confined to the folders the person shared.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "documents/document_text.hpp"
#include "folders/folder_access.hpp"
#include "folders/sign_in_places.hpp"
#include "state/state.hpp"

namespace orvanta::folders {

// What the folder tools take from the Agent's settings.
struct FolderToolSettings {
  AgentFiles own_files;
  UserFolders user_folders;                    // where this PC's sign-in start places are
  std::vector<std::string> approved_programs;  // the program files that approvals run
  documents::PdfReading pdf;
};

// One folder call: `tool` by its exact name, `folder` the chosen folder's id (none: no folder),
// `args` the tool's arguments. Runs on a blocking-pool thread; stops early once `stop` is
// requested. Gives the call's result or the sentence it fails with.
Result<json::Json> folder_tool(const std::vector<state::Folder>& folders, std::string_view tool,
                               const std::optional<std::string>& folder, const json::Json& args,
                               const FolderToolSettings& settings, const std::stop_token& stop);

}  // namespace orvanta::folders
