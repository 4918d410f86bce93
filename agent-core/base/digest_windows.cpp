// SHA-256 and random bytes through BCrypt.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "base/digest.hpp"
#include "base/system_digest.hpp"

namespace orvanta {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// The SHA-256 provider, opened once for the process and never closed (nullptr when it could not
// be opened). BCrypt's algorithm handles may be shared between threads.
BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE provider = []() -> BCRYPT_ALG_HANDLE {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return nullptr;
    return opened;
  }();
  return provider;
}

// BCrypt counts bytes in ULONG: longer input goes in pieces.
constexpr std::size_t kLargestPiece = ULONG_MAX;

}  // namespace

bool system_sha256(std::string_view bytes, std::array<std::uint8_t, 32>& digest) {
  const BCRYPT_ALG_HANDLE provider = sha256_provider();
  if (provider == nullptr) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!succeeded(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) return false;
  bool ok = true;
  // BCrypt takes non-const input pointers but only reads them.
  auto* next = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  std::size_t left = bytes.size();
  while (ok && left > 0) {
    const std::size_t piece = std::min(left, kLargestPiece);
    ok = succeeded(BCryptHashData(hash, next, static_cast<ULONG>(piece), 0));
    next += piece;
    left -= piece;
  }
  ok = ok && succeeded(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  BCryptDestroyHash(hash);
  return ok;
}

bool random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const std::size_t piece = std::min(out.size() - filled, kLargestPiece);
    if (!succeeded(BCryptGenRandom(nullptr, out.data() + filled, static_cast<ULONG>(piece),
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    filled += piece;
  }
  return true;
}

}  // namespace orvanta
