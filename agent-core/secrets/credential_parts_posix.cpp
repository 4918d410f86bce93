#include <string.h>

#include "secrets/credential_parts.hpp"

namespace orvanta::secrets {

void wipe_bytes(void* data, std::size_t size) { explicit_bzero(data, size); }

}  // namespace orvanta::secrets
