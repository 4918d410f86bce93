// Reads arbitrary bytes as state.json. Whatever reads as a State must write; the text written
// must be the standard pretty layout of itself and read back as an equal State.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "state/state_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  using namespace orvanta::state;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto state = state_from_json(bytes);
  if (!state.ok()) return 0;
  auto text = state_to_json(*state);
  if (!text.ok()) std::abort();
  auto back = state_from_json(*text);
  if (!back.ok() || !same_state(*state, *back)) std::abort();
  auto value = json::parse(*text);
  if (!value.ok() || json::pretty(*value) != *text) std::abort();
  std::string pieces;
  auto sent = write_state_json(*state, [&pieces](std::string_view piece) -> Status<> {
    pieces.append(piece);
    return done;
  });
  if (!sent.ok() || pieces != *text) std::abort();
  return 0;
}
