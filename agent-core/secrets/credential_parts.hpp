// What the link secret's stores of both systems share: their sentences, the check of a name
// before it reaches the system, and the wiping of every buffer that held the secret.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::secrets {

// A failure sentence that begins with the store's name ("The Credential Manager could not be
// read: ..."); `what` follows the name and a blank.
std::string store_failure(std::string_view what);

// A name that identifies the item must be non-empty UTF-8 text without a NUL:
// "Attribute {attribute} is invalid: cannot be empty" or "...: not valid UTF-8 text".
Status<> check_attribute(std::string_view attribute, std::string_view value);

// Overwrites `size` bytes at `data` with zeros, in a way the compiler keeps.
void wipe_bytes(void* data, std::size_t size);

// Overwrites a string's bytes with zeros when the scope ends.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& bytes) : bytes_(bytes) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { wipe_bytes(bytes_.data(), bytes_.size()); }

 private:
  std::string& bytes_;
};

}  // namespace orvanta::secrets
