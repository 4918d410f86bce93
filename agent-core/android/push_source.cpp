#include "android/push_source.hpp"

#include "platform/host_fs.hpp"

namespace orvanta::android {

PushSources push_sources_of(const state::State& state) {
  PushSources sources;
  sources.any_file = state.dev_access;
  for (const state::Folder& folder : state.folders) sources.shared_folders.push_back(folder.path);
  return sources;
}

Status<> check_push_source(std::string_view file, const PushSources& sources) {
  if (sources.any_file) return done;
  if (const Result<std::string> real_file = platform::canonical_path(file)) {
    for (const std::string& folder : sources.shared_folders) {
      const Result<std::string> real_folder = platform::canonical_path(folder);
      if (real_folder && platform::lies_within(*real_file, *real_folder)) return done;
    }
  }
  return fail("Only files in the folders the person shares in Orvanta Agent can be sent to a phone, and " +
              std::string(file) +
              " is not in one. The person can share its folder in Orvanta Agent, or turn on 'Let Orvanta "
              "use this PC as a developer' there.");
}

}  // namespace orvanta::android
