// On POSIX the system's error numbers are the errno values.
#include <string>

#include "base/error_text.hpp"

namespace orvanta {

std::string error_text(const std::error_code& error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return error.message();
  }
  // The generic category's message is strerror's text.
  std::string text = std::generic_category().message(error.value());
  text += " (os error ";
  text += std::to_string(error.value());
  text += ')';
  return text;
}

}  // namespace orvanta
