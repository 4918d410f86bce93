/*
 * Exercises the skill cache through real files: storing, reading, matching, cleaning up and
 * removing. Each test gets its own temporary folder from the fixture, and most finish by listing
 * the cache folder, so a leftover temporary file shows up as an extra name. An entry is named by
 * the digest of its content, which lets a test spoil one by writing other bytes under the same
 * name. One test runs writers and a reader on threads to check that a half-written entry is never
 * seen.
 */
#include "skills/skill_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "skills/tests/skill_cache_fixture.hpp"

namespace orvanta::skills {

using state::SyncedFile;

namespace {

using testing::read_file;

TEST_F(SkillCache, AStoredEntryIsCompleteUnderItsIdAndNothingElseStays) {
  const SyncedFile file = listed("SKILL.md", "---\nname: tools\n---\n");
  ASSERT_TRUE(store_skill_file(cache_dir(), file, "---\nname: tools\n---\n").ok());

  EXPECT_EQ(names(), std::vector<std::string>{file.id});
  EXPECT_TRUE(cache_entry_present(cache_dir(), file.id));
  EXPECT_TRUE(cache_entry_matches(cache_dir(), file.id));
  const Result<std::string> read = read_cache_entry(cache_dir(), file.id);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, "---\nname: tools\n---\n");

  // Storing again replaces the entry (a changed entry is repaired this way).
  temp_.write("state/skill-cache/" + file.id, "spoiled");
  // The file is still there under its id; only comparing its digest with the name reveals the
  // change.
  EXPECT_FALSE(cache_entry_matches(cache_dir(), file.id));
  ASSERT_TRUE(store_skill_file(cache_dir(), file, "---\nname: tools\n---\n").ok());
  EXPECT_TRUE(cache_entry_matches(cache_dir(), file.id));
}

TEST_F(SkillCache, BytesThatDoNotMatchTheIdAreNeverStored) {
  // The id and size come from the listed content, while the store below is handed different bytes.
  const SyncedFile file = listed("docs/guide.md", "the listed content");
  EXPECT_EQ(error_of(store_skill_file(cache_dir(), file, "other content")),
            "'docs/guide.md' did not arrive as Orvanta Cloud listed it: its contents do not match. Nothing "
            "was allowed.");
  // A refused store does not even leave a cache folder behind.
  EXPECT_FALSE(fs::exists(platform::path_from_utf8(cache_dir())));
}

TEST_F(SkillCache, WritersOfOneIdAtOnceAllSucceedAndReadersOnlySeeCompleteEntries) {
  // One MiB makes a write long enough for the reader to have a chance of meeting it halfway.
  const std::string content(1024 * 1024, 'z');
  const SyncedFile file = listed("big.bin", content);
  // Both variables are shared between threads without a lock, so they have to be atomic.
  std::atomic<bool> writing{true};
  std::atomic<int> incomplete{0};
  std::thread reader([&] {
    while (writing) {
      const Result<std::string> read = read_cache_entry(cache_dir(), file.id);
      // A failed read is not counted, since the entry may not exist yet; only a read that succeeds
      // with the wrong bytes is a fault.
      if (read.ok() && !content_matches_id(*read, file.id)) ++incomplete;
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  // Four threads with ten stores each make 40 replacements of one name.
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        if (!store_skill_file(cache_dir(), file, content).ok()) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Cleared only after every writer has finished, so the reader covers the whole period; joining
  // the reader before this would wait forever.
  writing = false;
  reader.join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(incomplete, 0);
  // None of the 40 stores left a temporary file beside the entry.
  EXPECT_EQ(names(), std::vector<std::string>{file.id});
  EXPECT_TRUE(cache_entry_matches(cache_dir(), file.id));
}

// Sets a file's change time back by `age`.
void age_entry(const std::string& path, std::chrono::seconds age) {
  const fs::path entry = platform::path_from_utf8(path);
  // Moves the time back from its present value. This overload follows links and throws on failure,
  // so it suits plain files that exist.
  fs::last_write_time(entry, fs::last_write_time(entry) - age);
}

TEST_F(SkillCache, AStoreThatCannotBeKeptSaysWhyAndLeavesNoTemporaryFile) {
  const SyncedFile file = listed("a.md", "a");
  fs::create_directories(platform::path_from_utf8(entry(file.id) + "/inside"));
  const std::string error = error_of(store_skill_file(cache_dir(), file, "a"));
  // Only the start and the error number's label are compared, because the system's own text
  // between them differs by platform. rfind with position 0 tests for a prefix.
  EXPECT_EQ(error.rfind("'a.md' could not be kept: ", 0), 0u) << error;
  EXPECT_NE(error.find(" (os error "), std::string::npos) << error;
  EXPECT_EQ(names(), std::vector<std::string>{file.id});
}

TEST_F(SkillCache, OnlyARegularFileOfAtMostTheLimitUnderAValidIdIsRead) {
  const std::string content = "content";
  const std::string id = sha256_hex(content);
  struct Case {
    const char* name;
    std::string setup;  // what sits under the id
    bool present;
    bool readable;
  };
  // The oversized file is one byte past the limit: present, yet refused by the read.
  const Case cases[] = {
      {"regular file", "file", true, true},
      {"folder", "folder", false, false},
      {"over the size limit", "large", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(platform::path_from_utf8(cache_dir()));
    fs::create_directories(platform::path_from_utf8(cache_dir()));
    if (c.setup == "file") temp_.write("state/skill-cache/" + id, content);
    if (c.setup == "folder") fs::create_directories(platform::path_from_utf8(entry(id)));
    if (c.setup == "large") temp_.write("state/skill-cache/" + id, std::string(kSkillFileMaxBytes + 1, 'x'));
    EXPECT_EQ(cache_entry_present(cache_dir(), id), c.present);
    EXPECT_EQ(read_cache_entry(cache_dir(), id).ok(), c.readable);
  }
  temp_.write("state/outside", content);
  // The second name uses a backslash, which is a separator on Windows and an ordinary character on
  // POSIX; it is refused on both.
  for (const std::string& bad : {std::string("../outside"), std::string("..\\outside"), std::string()}) {
    EXPECT_FALSE(read_cache_entry(cache_dir(), bad).ok()) << bad;
  }
}

TEST_F(SkillCache, CleanUpKeepsProtectedIdsAndWhatChangedSinceTheRunStartedAndRemovingTakesAll) {
  const std::string kept_id(64, 'a');
  const std::string stale_id(64, 'b');
  const std::string fresh_id(64, 'c');
  temp_.write("state/skill-cache/" + kept_id, "kept");
  temp_.write("state/skill-cache/" + stale_id, "stale");
  temp_.write("state/skill-cache/" + stale_id + ".0123.part", "left by a failed write");
  temp_.write("state/skill-cache/stray-folder/inside", "x");
  for (const std::string& name : {kept_id, stale_id, stale_id + ".0123.part"}) {
    age_entry(entry(name), std::chrono::hours(1));
  }
  const auto run_started = std::chrono::system_clock::now();
  temp_.write("state/skill-cache/" + fresh_id, "stored by an allow meanwhile");

  clean_skill_cache(cache_dir(), {kept_id}, run_started);
  // The stale entry and its part file are gone. The protected id survives although it is an hour
  // old, and the fresh one because it was written after run_started.
  EXPECT_EQ(names(), (std::vector<std::string>{kept_id, fresh_id, "stray-folder"}));

  ASSERT_TRUE(remove_skill_cache(cache_dir()).ok());
  EXPECT_FALSE(fs::exists(platform::path_from_utf8(cache_dir())));
  EXPECT_TRUE(remove_skill_cache(cache_dir()).ok());  // a missing cache counts as removed
}

}  // namespace
}  // namespace orvanta::skills
