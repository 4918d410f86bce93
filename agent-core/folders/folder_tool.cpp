// The frame of the folder tools: which tool, which folder, and how each answer is handed back.
#include <algorithm>

#include "base/text_cuts.hpp"
#include "folders/folder_tool_parts.hpp"
#include "folders/folder_tools.hpp"

namespace orvanta::folders {

using json::Json;
using state::Folder;

Result<Json> folder_tool(const std::vector<Folder>& folders, std::string_view tool,
                         const std::optional<std::string>& folder, const Json& args,
                         const FolderToolSettings& settings, const std::stop_token& stop) {
  static constexpr std::string_view kTools[] = {"folder_list", "folder_read", "folder_write", "folder_find"};
  // Unknown names end here, so that the last step of this function, reached by no other tool, can
  // take the call for a folder_write.
  if (std::find(std::begin(kTools), std::end(kTools), tool) == std::end(kTools)) {
    return fail("There is no folder tool '" + std::string(tool) + "'.");
  }
  const Folder* chosen = nullptr;
  std::size_t number = 0;
  if (folder) {
    for (std::size_t i = 0; i < folders.size() && chosen == nullptr; ++i) {
      if (folders[i].id == *folder) {
        chosen = &folders[i];
        // The position in the whole shared list: the third folder keeps number 3 even when it is
        // searched alone.
        number = i + 1;
      }
    }
    // An id that matches nothing is refused for folder_find too, rather than widening the search
    // to all folders.
    if (chosen == nullptr) {
      return fail("This PC has no folder '" + *folder +
                  "': the person may have removed it in Orvanta Agent.");
    }
  }
  const OwnFiles own_files(settings.own_files);
  if (tool == "folder_find") {
    std::vector<NumberedFolder> searched;
    if (chosen != nullptr) {
      searched.push_back(NumberedFolder{number, chosen});
    } else {
      // The entries point into `folders`, which must stay unchanged until the search returns.
      for (std::size_t i = 0; i < folders.size(); ++i) searched.push_back(NumberedFolder{i + 1, &folders[i]});
    }
    ASSIGN_OR_RETURN(const Json found,
                     find_in_folders(searched, json::text_member(args, "query"), own_files, stop));
    return text::text_result(found);
  }
  // Only folder_find can do without a folder, and it has returned by now.
  if (chosen == nullptr) return fail("Say which folder.");
  if (tool == "folder_list") {
    ASSIGN_OR_RETURN(const Json listing, list_in_folder(*chosen, args, own_files));
    return text::text_result(listing);
  }
  // Handed back as it is, because read_in_folder already builds the object with its text and
  // picture; the other tools' answers are wrapped by text_result.
  if (tool == "folder_read") return read_in_folder(*chosen, args, own_files, settings.pdf, stop);
  const UnwrittenPlaces unwritten(settings.user_folders, settings.approved_programs);
  ASSIGN_OR_RETURN(const Json written, write_in_folder(*chosen, args, folders, own_files, unwritten));
  return text::text_result(written);
}

}  // namespace orvanta::folders
