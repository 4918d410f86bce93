// Reads arbitrary bytes as JSON. Whatever parses must come back equal from both of the
// writer's layouts, and skipping must take every text that parsing takes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace {

using orvanta::json::Json;

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  // The abort is what libFuzzer notices: it reports a crash and keeps the input that caused it.
  std::abort();
}

// `layout` only labels the report, so that a failure tells which writer produced the text.
void check_round_trip(const Json& value, const std::string& text, const char* layout) {
  const auto back = orvanta::json::parse(text);
  if (!back) fault(layout, "written text does not parse: " + back.error());
  if (!orvanta::json::equal_unordered(value, *back)) fault(layout, "read back differs: " + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Skipping gets a reader of its own and runs first, but its result counts only once the parse
  // has succeeded.
  orvanta::json::Reader skipper(bytes);
  const bool skipped = skipper.skip_value().ok() && skipper.finish().ok();

  const auto value = orvanta::json::parse(bytes);
  // Refused input is a normal end, even when skipping took it: the check goes one way only.
  if (!value) return 0;
  if (!skipped) fault("skip", "skip_value refused a text that parses");
  if (orvanta::json::depth(*value) > orvanta::json::kMaxDepth) fault("depth", "parsed value too deep");
  // Comes before the round trips, which use the same comparison: a value unequal to itself would
  // otherwise be reported as a writer's failure.
  if (!orvanta::json::equal_unordered(*value, *value)) fault("equality", "value differs from itself");
  check_round_trip(*value, orvanta::json::pretty(*value), "pretty");
  check_round_trip(*value, orvanta::json::compact(*value), "compact");
  return 0;
}
