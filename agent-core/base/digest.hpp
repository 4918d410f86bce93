// SHA-256 (the system's crypto: OpenSSL on Linux, BCrypt on Windows), hex and base64, and random
// bytes from the operating system.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// The 64 lower-case hex digits of the SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// Two lower-case hex digits per byte, in byte order.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);

// Fills `out` from the operating system's random source (getrandom; BCryptGenRandom on Windows);
// false when it failed.
bool random_bytes(std::span<std::uint8_t> out);

// 32 lower-case hex digits made from 16 random bytes, two digits per byte in byte order.
std::string random_hex_id();

}  // namespace orvanta
