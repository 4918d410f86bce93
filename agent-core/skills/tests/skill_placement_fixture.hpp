// The skill placement tests' fixture: a skill folder and a cache inside a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "platform/path_text.hpp"
#include "skills/skill_placement.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::skills {

namespace fs = std::filesystem;
using state::SyncedFile;

class PlaceSkillFiles : public ::testing::Test {
 protected:
  // A listed file whose content sits in the cache under its id.
  SyncedFile cached(const std::string& path, const std::string& content) {
    const std::string id = sha256_hex(content);
    temp_.write("skill-cache/" + id, content);
    return SyncedFile{path, id, content.size()};
  }
  Status<> place(const std::vector<SyncedFile>& files, const std::vector<SyncedFile>& previous = {},
                 const std::set<std::string>& programs = {}) {
    return place_skill_files(skill_dir(), cache_dir(), files, previous, programs);
  }
  std::string skill_dir() const { return temp_.at("skills/tools"); }
  std::string cache_dir() const { return temp_.at("skill-cache"); }
  std::string in_skill(const std::string& path) const { return skill_dir() + "/" + path; }
  std::string error_of(const Status<>& status) const { return status.ok() ? "(placed)" : status.error(); }
  // Every entry under the skill's folder, as paths relative to it.
  std::vector<std::string> skill_entries() const {
    std::vector<std::string> entries;
    const fs::path folder = platform::path_from_utf8(skill_dir());
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      std::string relative = platform::utf8_from_path(fs::relative(entry.path(), folder));
      std::replace(relative.begin(), relative.end(), '\\', '/');
      entries.push_back(std::move(relative));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  testing::TempDir temp_;
};

}  // namespace orvanta::skills
