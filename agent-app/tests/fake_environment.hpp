// An environment for the start-up rules' tests: the variables of a table, nothing else.
#pragma once

#include <map>
#include <string>

#include "startup_paths.hpp"

namespace orvanta::shell::testing {

inline EnvLookup environment_of(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace orvanta::shell::testing
