/*
 * Binds the flavour-generic program rules to the machine the code runs on: each entry point passes
 * on its arguments together with host_programs() and, where files are examined, the host's file
 * probe. No state is kept between calls.
 */
#include "programs/program_resolution.hpp"

#include "platform/file_probe.hpp"
#include "programs/program_resolution_rules.hpp"

namespace orvanta::programs {

std::string program_search_path(const std::optional<std::string>& path_env,
                                const std::vector<std::string>& extra_folders) {
  // The leading path flavour argument selects the generic overload; without it this call would
  // recurse into itself.
  return programs::program_search_path(*host_programs().paths, path_env, extra_folders);
}

std::optional<std::string> resolve_program(std::string_view word,
                                           const std::optional<std::string>& search_path) {
  return programs::resolve_program(host_programs(), platform::host_file_probe(), word, search_path);
}

std::string explain_missing_program(std::string_view word, const std::optional<std::string>& search_path) {
  return programs::explain_missing_program(host_programs(), platform::host_file_probe(), word, search_path);
}

bool is_runnable_file(std::string_view path) {
  return programs::is_runnable_file(host_programs(), platform::host_file_probe(), path);
}

}  // namespace orvanta::programs
