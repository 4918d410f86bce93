#include "android/push_source.hpp"

#include "folders/shared_folder_path.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::android {

PushSources push_sources_of(const state::State& state, folders::AgentFiles own_files) {
  PushSources sources;
  sources.any_file = state.dev_access;
  for (const state::Folder& folder : state.folders) sources.shared_folders.push_back(folder.path);
  sources.own_files = std::move(own_files);
  return sources;
}

Result<std::string> check_push_source(std::string_view file, const PushSources& sources) {
  Result<std::string> canonical = platform::canonical_path(file);
  if (sources.any_file) return canonical;
  std::vector<state::Folder> shared;
  for (const std::string& path : sources.shared_folders)
    shared.push_back(state::Folder{{}, {}, path, state::Mode::Read, {}});
  // Only a file that is there is sent; the folder rule itself also answers for missing paths.
  if (canonical) {
    Result<std::string> inside =
        folders::path_in_shared_folders(shared, sources.own_files, file, folders::FolderAccess::Read);
    if (inside) return inside;
  }
  return fail("Only files in the folders the person shares in Orvanta Agent can be sent to a phone, and " +
              std::string(file) +
              " is not in one. The person can share its folder in Orvanta Agent, or turn on 'Let Orvanta "
              "use this PC as a developer' there.");
}

Result<SentFile> open_push_source(std::string_view file, const PushSources& sources,
                                  std::string_view not_a_file) {
  if (!platform::is_regular_file(file)) return fail(std::string(not_a_file));
  ASSIGN_OR_RETURN(const std::string checked, check_push_source(file, sources));
  // The name adb shows on the phone is the file's name as the call gave it.
  return SentFile::open(checked, platform::file_name(file), not_a_file);
}

}  // namespace orvanta::android
