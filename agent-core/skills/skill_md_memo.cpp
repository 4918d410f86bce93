#include "skills/skill_md_memo.hpp"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/text.hpp"
#include "skills/skill_cache.hpp"

namespace orvanta::skills {
namespace {

// More entries than the window could show at once (50 skills); past it the memo starts afresh.
constexpr std::size_t kMemoLimit = 256;

struct Memo {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const Result<SkillDoc>>> parsed;
};

Memo& memo() {
  static Memo instance;
  return instance;
}

}  // namespace

std::shared_ptr<const Result<SkillDoc>> parsed_cached_skill_md(std::string_view cache_dir,
                                                               std::string_view id, std::string_view name) {
  std::pair<std::string, std::string> key{std::string(id), std::string(name)};
  {
    std::lock_guard lock(memo().mutex);
    const auto found = memo().parsed.find(key);
    if (found != memo().parsed.end()) return found->second;
  }
  // Read and parsed without the memo's lock; two readers at once make the same value.
  const Result<std::string> bytes = read_cache_entry(cache_dir, id);
  if (!bytes) return nullptr;
  auto parsed =
      std::make_shared<const Result<SkillDoc>>(parse_skill_md(text::decode_utf8_lossy(*bytes), name));
  std::lock_guard lock(memo().mutex);
  if (memo().parsed.size() >= kMemoLimit) memo().parsed.clear();
  memo().parsed.emplace(std::move(key), parsed);
  return parsed;
}

}  // namespace orvanta::skills
