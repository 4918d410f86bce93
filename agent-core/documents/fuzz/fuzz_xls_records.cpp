// The reader of an xls file's compound structure and records on any bytes: it never crashes,
// loops or reads outside the file, whatever sector chains and record lengths claim.
#include <cstdint>
#include <string_view>

#include "documents/xls_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)orvanta::documents::read_xls_records(bytes);
  return 0;
}
