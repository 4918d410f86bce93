// The reader of an xls file's compound structure and records on any bytes: it never crashes,
// loops or reads outside the file, whatever sector chains, record lengths and string tables
// claim.
#include <cstdint>
#include <stop_token>
#include <string_view>

#include "documents/xls_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto book = orvanta::documents::XlsBook::open(bytes);
  if (!book || !*book) return 0;
  for (std::size_t i = 0; i < (*book)->sheets().size(); ++i) {
    orvanta::documents::SheetCells cells(5000, 50001);
    (void)(*book)->read_sheet(i, cells, std::stop_token());
  }
  return 0;
}
