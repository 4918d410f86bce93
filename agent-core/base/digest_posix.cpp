// SHA-256 through OpenSSL, random bytes from getrandom.
#include <sys/random.h>

#include <cerrno>

#include <openssl/evp.h>

#include "base/digest.hpp"
#include "base/system_digest.hpp"

namespace orvanta {

bool system_sha256(std::string_view bytes, std::array<std::uint8_t, 32>& digest) {
  unsigned int length = 0;
  // 1 is OpenSSL's success value; the length check also makes sure that the digest filled all 32
  // bytes.
  return EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
         length == digest.size();
}

bool random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may give fewer bytes than asked: after 20 of 32, the next call asks for 12 at
    // offset 20.
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // A signal came before any byte was written, so `filled` still holds and the same request is
      // repeated.
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace orvanta
