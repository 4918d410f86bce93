// The skill cache next to symbolic links and pipes, with the system's own error texts and file
// times set without following a link: POSIX cases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "skills/tests/skill_cache_fixture.hpp"

namespace orvanta::skills {
namespace {

using state::SyncedFile;
using testing::read_file;

// Sets a file's change time back by `age` without following a link.
void age_entry(const std::string& path, std::chrono::seconds age) {
  // The clock is read on each call, so entries aged one after another differ slightly, which does
  // not matter next to an age of an hour.
  const auto then = std::chrono::system_clock::now() - age;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch()).count();
  // The first element is the access time and the second the modification time; both get whole
  // seconds, with the fraction dropped.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // Without AT_SYMLINK_NOFOLLOW the call would age the link's target and leave the link itself
  // looking fresh. A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(SkillCache, AStoreThatCannotBeKeptNamesTheFileAndLeavesNoTemporaryFile) {
  const SyncedFile file = listed("a.md", "a");
  // A folder that holds something occupies the entry's name, so no file can take its place.
  fs::create_directories(entry(file.id) + "/inside");
  EXPECT_EQ(error_of(store_skill_file(cache_dir(), file, "a")),
            "'a.md' could not be kept: Is a directory (os error 21)");
  // Only the obstructing folder is listed; a temporary file left by the failed store would be a
  // second name.
  EXPECT_EQ(names(), std::vector<std::string>{file.id});

  // The cache folder itself is never used through a link.
  fs::remove_all(cache_dir());
  fs::create_directories(temp_.at("elsewhere"));
  // The target exists and is writable, so the refusal comes from the link and not from a dangling
  // path.
  fs::create_directory_symlink(temp_.at("elsewhere"), cache_dir());
  EXPECT_EQ(error_of(store_skill_file(cache_dir(), file, "a")),
            "'a.md' could not be kept: Not a directory (os error 20)");
  EXPECT_TRUE(fs::is_empty(temp_.at("elsewhere")));
}

TEST_F(SkillCache, OnlyARegularFileUnderAValidIdIsAnEntry) {
  const std::string content = "content";
  const std::string id = sha256_hex(content);
  // The target's bytes do match the id, so the link case can fail only for being a link.
  const std::string target = temp_.write("target", content);
  struct Case {
    std::string name;
    std::string setup;  // what sits under the id
    bool present;
    bool readable;
  };
  // Presence and readability are separate answers: a file over the limit counts as present but
  // cannot be read.
  const std::vector<Case> cases = {
      {"regular file", "file", true, true},
      {"link to a matching file", "link", false, false},
      {"folder", "folder", false, false},
      {"pipe", "pipe", false, false},
      {"over the size limit", "large", true, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty cache folder, because all of them use the same id.
    fs::remove_all(cache_dir());
    fs::create_directories(cache_dir());
    if (c.setup == "file") temp_.write("state/skill-cache/" + id, content);
    if (c.setup == "link") fs::create_symlink(target, entry(id));
    if (c.setup == "folder") fs::create_directories(entry(id));
    if (c.setup == "pipe") {
      // Opening a pipe for reading normally waits for a writer, and there is none here, so a
      // reader that opened it blindly would hang the test.
      ASSERT_EQ(::mkfifo(entry(id).c_str(), 0600), 0);
    }
    if (c.setup == "large") temp_.write("state/skill-cache/" + id, std::string(kSkillFileMaxBytes + 1, 'x'));

    EXPECT_EQ(cache_entry_present(cache_dir(), id), c.present) << c.name;
    EXPECT_EQ(read_cache_entry(cache_dir(), id).ok(), c.readable) << c.name;
  }
  // Names that are not ids never reach the file system as paths.
  temp_.write("state/outside", content);
  // "../outside" would reach the file written just above if it were joined to the cache folder.
  // The others are empty, 64 characters in upper case, and one character short.
  for (const std::string& bad :
       std::vector<std::string>{"../outside", "", std::string(64, 'A'), std::string(63, 'a')}) {
    EXPECT_FALSE(cache_entry_present(cache_dir(), bad)) << bad;
    EXPECT_FALSE(read_cache_entry(cache_dir(), bad).ok()) << bad;
  }
  // An entry of exactly the limit is readable.
  const std::string largest(kSkillFileMaxBytes, 'y');
  temp_.write("state/skill-cache/" + sha256_hex(largest), largest);
  EXPECT_TRUE(cache_entry_matches(cache_dir(), sha256_hex(largest)));
}

TEST_F(SkillCache, CleanUpKeepsProtectedIdsAndWhatChangedSinceTheRunStarted) {
  const std::string kept_id(64, 'a');
  const std::string stale_id(64, 'b');
  const std::string fresh_id(64, 'c');
  const std::string outside = temp_.write("outside.txt", "outside");
  temp_.write("state/skill-cache/" + kept_id, "kept");
  temp_.write("state/skill-cache/" + stale_id, "stale");
  temp_.write("state/skill-cache/" + stale_id + ".0123.part", "left by a failed write");
  temp_.write("state/skill-cache/stray-folder/inside", "x");
  fs::create_symlink(outside, entry("a-link"));
  // All five names are made an hour old, so age alone cannot explain why any of them survives.
  for (const std::string& name :
       {kept_id, stale_id, stale_id + ".0123.part", std::string("stray-folder"), std::string("a-link")}) {
    age_entry(entry(name), std::chrono::hours(1));
  }
  // Taken after the ageing and before the next two writes, so it divides the old names from those
  // that appear during the run.
  const auto run_started = std::chrono::system_clock::now();
  temp_.write("state/skill-cache/" + fresh_id, "stored by an allow meanwhile");
  temp_.write("state/skill-cache/" + fresh_id + ".4567.part", "being written");

  clean_skill_cache(cache_dir(), {kept_id}, run_started);

  // The stale entry, its leftover part file and the link are gone. The protected id stays despite
  // its age, the two fresh files stay because they are new, and the folder stays although it is
  // old.
  EXPECT_EQ(names(), (std::vector<std::string>{kept_id, fresh_id, fresh_id + ".4567.part", "stray-folder"}));
  // Removing the link left its target alone.
  EXPECT_EQ(read_file(outside), "outside");
}

TEST_F(SkillCache, CleanUpNeverWorksThroughALinkedCacheFolder) {
  const std::string kept = temp_.write("elsewhere/" + std::string(64, 'd'), "not the cache's");
  // The file is old, unprotected and named like an id, so a clean up that went through the link
  // would delete it.
  age_entry(kept, std::chrono::hours(1));
  fs::create_directories(temp_.at("state"));
  fs::create_directory_symlink(temp_.at("elsewhere"), cache_dir());

  clean_skill_cache(cache_dir(), {}, std::chrono::system_clock::now());

  EXPECT_EQ(read_file(kept), "not the cache's");
}

TEST_F(SkillCache, RemovingTheCacheNeverEntersALink) {
  const std::string outside = temp_.write("outside/keep.txt", "outside");
  temp_.write("state/skill-cache/" + std::string(64, 'e'), "entry");
  temp_.write("state/skill-cache/folder/deeper/file", "x");
  // The link lies two folders deep, so the removal has to recognise links at every level and not
  // just at the top.
  fs::create_directory_symlink(temp_.at("outside"), entry("folder/deeper/link"));

  ASSERT_TRUE(remove_skill_cache(cache_dir()).ok());
  // symlink_status looks at the name itself; a plain exists() would follow a link and report a
  // dangling one as missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache_dir())));
  EXPECT_EQ(read_file(outside), "outside");
  EXPECT_TRUE(remove_skill_cache(cache_dir()).ok());  // a missing cache counts as removed

  fs::create_directory_symlink(temp_.at("outside"), cache_dir());
  // When the cache folder is itself a link, the link is removed and the folder it points to keeps
  // its contents.
  ASSERT_TRUE(remove_skill_cache(cache_dir()).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache_dir())));
  EXPECT_EQ(read_file(outside), "outside");
}

}  // namespace
}  // namespace orvanta::skills
