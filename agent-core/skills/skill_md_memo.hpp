// The SKILL.md of a skill as the window shows it while the skill waits: parsed from its cache
// entry once and kept. The cache is content-addressed, so the text under an id never changes;
// what parse_skill_md makes of it depends only on that text and the skill's name.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "skills/skill_md.hpp"

namespace orvanta::skills {

// parse_skill_md of the cache entry `id` (invalid UTF-8 replaced) with `name` as the expected
// name, made once per (id, name); none while the entry cannot be read (not stored yet).
std::shared_ptr<const Result<SkillDoc>> parsed_cached_skill_md(std::string_view cache_dir,
                                                               std::string_view id, std::string_view name);

}  // namespace orvanta::skills
