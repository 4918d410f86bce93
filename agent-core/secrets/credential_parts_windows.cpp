#include <windows.h>

#include "secrets/credential_parts.hpp"

namespace orvanta::secrets {

void wipe_bytes(void* data, std::size_t size) { SecureZeroMemory(data, size); }

}  // namespace orvanta::secrets
