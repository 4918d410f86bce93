// Reads arbitrary bytes as a SKILL.md, decoded the way the allow command decodes it: the parse
// gives a document or a sentence, never a crash, and every accepted script's command splits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "skills/skill_md.hpp"
#include "skills/skill_scripts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      orvanta::text::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const orvanta::Result<orvanta::skills::SkillDoc> doc = orvanta::skills::parse_skill_md(text, "fallback");
  if (!doc) {
    if (doc.error().empty()) std::abort();
    return 0;
  }
  for (const orvanta::skills::SkillScript& script : doc->scripts) {
    if (!orvanta::skills::split_command_line(script.command)) std::abort();
  }
  (void)orvanta::skills::script_program_paths(doc->scripts);
  return 0;
}
