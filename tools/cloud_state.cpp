/*
 * Finds links by id or by typed code and supplies the text and hash helpers behind those checks.
 * No timer ends a pairing: a pending link turns expired when a look-up or a poll next examines it,
 * so code that reads a stage directly may see it still pending.
 */
#include "cloud_state.hpp"

#include <openssl/sha.h>

namespace orvanta::tools {

std::string_view stage_name(CloudLink::Stage stage) {
  switch (stage) {
    case CloudLink::Stage::pending: return "pending";
    case CloudLink::Stage::paired: return "paired";
    case CloudLink::Stage::refused: return "refused";
    case CloudLink::Stage::expired: return "expired";
    case CloudLink::Stage::ended: return "ended";
  }
  return "ended";
}

// The moment of expiry itself already counts as too late. Links in other stages are left alone, so
// a paired link does not expire.
void expire_if_due(CloudLink& link, Clock::time_point now) {
  if (link.stage == CloudLink::Stage::pending && now >= link.expires_at) {
    link.stage = CloudLink::Stage::expired;
  }
}

CloudLink* CloudState::find_link(std::string_view id, Clock::time_point now) {
  for (auto& link : links) {
    if (link.id == id) {
      expire_if_due(link, now);
      return &link;
    }
  }
  return nullptr;
}

CloudLink* CloudState::find_pending(std::string_view code, Clock::time_point now) {
  const std::string wanted = normalized_code(code);
  if (wanted.empty()) return nullptr;
  for (auto& link : links) {
    expire_if_due(link, now);
    // Both sides are normalized, so "abcd-2345" finds the link with the code ABCD2345.
    if (link.stage == CloudLink::Stage::pending && normalized_code(link.code) == wanted) {
      return &link;
    }
  }
  return nullptr;
}

std::string normalized_code(std::string_view code) {
  std::string out;
  for (const char c : code) {
    if (c == '-' || c == ' ' || c == '\t') continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * SHA256_DIGEST_LENGTH);
  for (const unsigned char byte : digest) {
    // The high half of the byte comes first: 0xaf gives "af".
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0xf]);
  }
  return out;
}

}  // namespace orvanta::tools
