// The name of the link secret's entry in the platform's secret storage. Each state folder gets
// an entry of its own, so agents started with different state folders keep separate pairings;
// the default state folder keeps the plain name.
#pragma once

#include <string>
#include <string_view>

#include "platform/path_flavor.hpp"

namespace orvanta::secrets {

// The entry name of the default state folder.
inline constexpr std::string_view default_secret_entry_name = "link-secret";

// "link-secret" when `state_dir` and `default_state_dir` are the same path under `flavor`'s
// rules; else "link-secret", a blank and the first 16 lower-case hex digits of the SHA-256 of
// `state_dir`'s text exactly as given (28 characters).
std::string secret_entry_name(const platform::PathFlavor& flavor, std::string_view state_dir,
                              std::string_view default_state_dir);

// The same under the path rules of the host this program runs on.
std::string secret_entry_name(std::string_view state_dir, std::string_view default_state_dir);

}  // namespace orvanta::secrets
