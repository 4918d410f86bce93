// The sentences of a missed program resolution, for the resolution tests.
#pragma once

#include <string>

namespace orvanta::programs {

inline std::string batch_text(const std::string& word, const std::string& file) {
  return "'" + word + "' is a batch file (" + file +
         "), which runs through cmd.exe: Orvanta Agent never starts a shell. Choose the program it starts "
         "instead (like node.exe for npm).";
}

inline std::string missing_text(const std::string& word) {
  return "There is no program '" + word + "' on this PC.";
}

}  // namespace orvanta::programs
