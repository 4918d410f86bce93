// Reads arbitrary bytes as the cloud's skill offers: every entry must be either a listing or a
// skipped entry, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/log.hpp"
#include "skills/skill_listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    orvanta::log::set_sink(nullptr);
    return true;
  }();
  (void)quiet;

  auto value = orvanta::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value.ok() || !value->is_array()) return 0;

  const std::vector<orvanta::json::Json> offers(value->begin(), value->end());
  for (const auto& listing : orvanta::skills::offered_skills(offers)) {
    (void)orvanta::skills::sorted_file_ids(listing.files);
  }
  return 0;
}
