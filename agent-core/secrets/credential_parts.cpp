#include "secrets/credential_parts.hpp"

#include "base/host_texts.hpp"
#include "base/text.hpp"

namespace orvanta::secrets {

std::string store_failure(std::string_view what) {
  std::string sentence(kHostTexts.secret_store);
  sentence += ' ';
  sentence += what;
  return sentence;
}

Status<> check_attribute(std::string_view attribute, std::string_view value) {
  const std::string start = "Attribute " + std::string(attribute) + " is invalid: ";
  if (value.empty()) return fail(start + "cannot be empty");
  if (!text::is_valid_utf8(value) || value.find('\0') != std::string_view::npos) {
    return fail(start + "not valid UTF-8 text");
  }
  return done;
}

}  // namespace orvanta::secrets
