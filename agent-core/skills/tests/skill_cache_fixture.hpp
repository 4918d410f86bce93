// The skill cache tests' fixture: a cache folder inside a fresh temporary folder, and helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "skills/skill_cache.hpp"
#include "skills/skill_listing.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::skills {

namespace fs = std::filesystem;

// The folder at cache_dir() does not exist until a test stores, writes or creates something there.
class SkillCache : public ::testing::Test {
 protected:
  std::string cache_dir() const { return temp_.at("state/skill-cache"); }
  std::string entry(const std::string& name) const { return cache_dir() + "/" + name; }
  std::vector<std::string> names() const { return testing::names_in(cache_dir()); }

  testing::TempDir temp_;
};

// The id is the digest of `content`, so storing those same bytes passes the id check and any
// others fail it.
inline state::SyncedFile listed(const std::string& path, const std::string& content) {
  return state::SyncedFile{path, sha256_hex(content), content.size()};
}

// Success becomes a text of its own, so one comparison covers both outcomes.
inline std::string error_of(const Status<>& status) { return status.ok() ? "(stored)" : status.error(); }

}  // namespace orvanta::skills
