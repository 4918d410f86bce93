// The system's side of base/digest.hpp: SHA-256 from the system's crypto (OpenSSL on Linux,
// BCrypt on Windows). random_bytes, declared in digest.hpp, is defined beside it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvanta {

// The SHA-256 of `bytes` into `digest`; false when the crypto library failed.
bool system_sha256(std::string_view bytes, std::array<std::uint8_t, 32>& digest);

}  // namespace orvanta
