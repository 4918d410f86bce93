// Turning a command word into one program file, and wording the answer when there is none.
// These entry points use the host's flavour and file system; the flavour-generic forms they are
// built from live beside them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::programs {

// The program search path in the host's PATH form: PATH's entries, all kept, then each extra
// folder that is not among them yet; PATH unchanged when the result cannot be joined.
std::string program_search_path(const std::optional<std::string>& path_env,
                                const std::vector<std::string>& extra_folders);

// The program file that `word` names along `search_path`, or nothing.
std::optional<std::string> resolve_program(std::string_view word,
                                           const std::optional<std::string>& search_path);

// The sentence to fail with after resolve_program found nothing.
std::string explain_missing_program(std::string_view word, const std::optional<std::string>& search_path);

// A program file of this host: for a file that a caller found by other means, such as a script's
// program inside a skill's folder.
bool is_runnable_file(std::string_view path);

}  // namespace orvanta::programs
