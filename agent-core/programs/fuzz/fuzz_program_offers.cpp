// Reads arbitrary bytes as the cloud's list of program offers: every valid tool must show its
// command line and fill its blanks from empty values without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "programs/program_tools.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  using namespace orvanta::programs;
  using state::ArgPart;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = json::parse(bytes);
  if (!parsed.ok() || !parsed->is_array()) return 0;
  const std::vector<json::Json> offers(parsed->begin(), parsed->end());
  const json::Json no_values = json::Json::object();
  for (const ProgramTool& tool : program_tools(offers)) {
    if (display_command_line(tool).empty()) std::abort();
    const auto parts = arg_parts(tool.args);
    auto filled = fill_blanks(parts, no_values);
    bool has_blank = false;
    for (const ArgPart& part : parts) has_blank = has_blank || part.kind == ArgPart::Kind::Param;
    // Empty values fill every literal and stop at the first blank.
    if (filled.ok() == has_blank) std::abort();
    if (filled.ok() && filled->size() != parts.size()) std::abort();
  }
  return 0;
}
