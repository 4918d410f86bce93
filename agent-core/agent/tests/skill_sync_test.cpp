#include "agent/skill_sync.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "agent/tests/skill_sync_test_support.hpp"
#include "base/digest.hpp"
#include "skills/skill_cache.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using skills::cache_entry_matches;
using skills::cache_entry_present;
using skills::store_skill_file;
using state::ApprovedSkill;
using state::State;
using state::SyncedFile;
using state::update_state;

namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::OfferedFile;
using testing::skill_md;
using tools::Endpoint;

class SkillSyncTest : public ::testing::Test {
 protected:
  void sync() { skills.harness().run(sync_skill_files(skills.agent, skills.link, skills.secret())); }

  // The file ids the cloud was asked for, in order.
  std::vector<std::string> fetched_ids() {
    std::vector<std::string> ids;
    for (const tools::RequestRecord& request : skills.cloud().requests()) {
      if (request.endpoint == Endpoint::skill_file)
        ids.push_back(request.target.substr(request.target.rfind('/') + 1));
    }
    return ids;
  }

  std::map<std::string, std::string> download_errors() {
    const auto shared = skills.agent->shared.lock();
    return shared->download_errors;
  }
  void set_download_error(const std::string& skill, const std::string& text) {
    const auto shared = skills.agent->shared.lock();
    shared->download_errors[skill] = text;
  }

  // A listed file whose content the cloud does not serve (it answers 404).
  static Json unserved(const std::string& path, const std::string& bytes) {
    return Json{{"path", path}, {"id", sha256_hex(bytes)}, {"size", bytes.size()}};
  }

  testing::SkillCloud skills;
};

TEST(SyncOrder, TheTopLevelSkillMdComesFirst) {
  const std::vector<SyncedFile> files = {
      {"a.txt", "", 0}, {"b", "", 0}, {"docs/SKILL.md", "", 0}, {"SKILL.md", "", 0}};
  std::vector<std::string> paths;
  for (const SyncedFile& file : sync_order(files)) paths.push_back(file.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"SKILL.md", "a.txt", "b", "docs/SKILL.md"}));
}

TEST_F(SkillSyncTest, FetchesTheWaitingSkillsSkillMdFirstAndLeavesApprovedOnesAlone) {
  const std::string intro = "Read me first? No: SKILL.md is.";
  const std::string alpha_md = skill_md("alpha");
  const Json alpha = skills.offer("alpha", {{"0-intro.txt", intro}, {"SKILL.md", alpha_md}});
  const Json beta = skills.offer("beta", {{"SKILL.md", skill_md("beta")}});
  skills.set_offers({alpha, beta, Json{{"name", "empty"}, {"files", Json::array()}}});
  const SyncedFile beta_md{"SKILL.md", sha256_hex(skill_md("beta")), skill_md("beta").size()};
  update_state(skills.agent->store, [&](State& s) {
    s.approved_skills = {ApprovedSkill{"beta", {beta_md}, {}}};
  });
  set_download_error("beta", "an old failure");

  sync();

  EXPECT_EQ(fetched_ids(), (std::vector<std::string>{sha256_hex(alpha_md), sha256_hex(intro)}));
  EXPECT_TRUE(cache_entry_matches(skills.cache_dir(), sha256_hex(intro)));
  EXPECT_TRUE(cache_entry_matches(skills.cache_dir(), sha256_hex(alpha_md)));
  EXPECT_EQ(download_errors(), (std::map<std::string, std::string>{{"beta", "an old failure"}}));

  // Entries already there are taken as they are: a second run asks for nothing.
  sync();
  EXPECT_EQ(fetched_ids().size(), 2u);
}

TEST_F(SkillSyncTest, AFailureEndsThatSkillsFilesIsKeptAndClearsWhenItsFilesArrive) {
  const std::string missing = "not served yet";
  Json one = skills.offer("one", {{"SKILL.md", skill_md("one")}, {"c.md", "third"}});
  one["files"].push_back(unserved("b.md", missing));
  const Json two = skills.offer("two", {{"SKILL.md", skill_md("two")}});
  skills.set_offers({one, two});
  testing::LogCapture log;

  sync();

  const std::string error = download_errors().at("one");
  EXPECT_TRUE(error.starts_with("'b.md' could not be downloaded: ")) << error;
  EXPECT_FALSE(
      cache_entry_present(skills.cache_dir(), sha256_hex("third")));  // after the failure: not fetched
  EXPECT_TRUE(cache_entry_present(skills.cache_dir(), sha256_hex(skill_md("two"))));
  EXPECT_EQ(download_errors().count("two"), 0u);
  const auto warnings = log.events("skill_not_stored");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("skill=\"one\""), std::string::npos) << warnings[0];

  skills.cloud().add_skill_file(missing);
  sync();
  EXPECT_TRUE(download_errors().empty());
  EXPECT_TRUE(cache_entry_present(skills.cache_dir(), sha256_hex("third")));
}

TEST_F(SkillSyncTest, TheFailureTextsOfOneFile) {
  struct Case {
    std::string what;
    std::function<Json(testing::SkillCloud&)> arrange;  // gives the offer
    std::string starts_with;
  };
  // A 404 whose body, of `size` bytes, has the detail "Too much.".
  const auto refused_with_body = [](std::size_t size) {
    return [size](testing::SkillCloud& c) {
      tools::Fault refused = testing::status_fault(404);
      refused.shape = tools::Fault::Shape::oversized;
      refused.size = size;
      c.cloud().inject_fault(Endpoint::skill_file, refused);
      return c.offer("one", {{"SKILL.md", skill_md("one")}});
    };
  };
  const std::vector<Case> cases = {
      {"too large",
       [](testing::SkillCloud& c) {
         tools::Fault oversized;
         oversized.kind = tools::Fault::Kind::oversized_body;
         c.cloud().inject_fault(Endpoint::skill_file, oversized);
         return c.offer("one", {{"SKILL.md", skill_md("one")}});
       },
       "'SKILL.md' could not be downloaded: The file is larger than a skill's file may be."},
      {"contents that do not match the id",
       [](testing::SkillCloud& c) {
         const std::string claimed = sha256_hex("promised");
         c.cloud().add_skill_file(claimed, "delivered");
         return Json{{"name", "one"},
                     {"files", Json::array({Json{{"path", "SKILL.md"}, {"id", claimed}, {"size", 8}}})}};
       },
       "'SKILL.md' did not arrive as Orvanta Cloud listed it: its contents do not match. Nothing was "
       "allowed."},
      {"a folder under the id's name",
       [](testing::SkillCloud& c) {
         fs::create_directories(c.cache_entry(skill_md("one")) + "/inside");
         return c.offer("one", {{"SKILL.md", skill_md("one")}});
       },
       "'SKILL.md' could not be kept: "},
      {"an answer 500",
       [](testing::SkillCloud& c) {
         c.cloud().inject_fault(Endpoint::skill_file,
                                testing::status_fault(500, R"({"detail":"Try later."})"));
         return c.offer("one", {{"SKILL.md", skill_md("one")}});
       },
       "'SKILL.md' could not be downloaded: Try later."},
      // A refusal is read for its detail, however long its body: never taken for a file too large.
      {"an answer 404 with a long detail body", refused_with_body(2 * 1024 * 1024),
       "'SKILL.md' could not be downloaded: Too much."},
      {"an answer 404 with a body over a skill file's limit", refused_with_body(5'242'881),
       "'SKILL.md' could not be downloaded: Orvanta Cloud answered 404."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SkillCloud fresh;
    fresh.set_offers({c.arrange(fresh)});
    fresh.harness().run(sync_skill_files(fresh.agent, fresh.link, fresh.secret()));
    const auto shared = fresh.agent->shared.lock();
    const std::string error = shared->download_errors["one"];
    EXPECT_TRUE(error.starts_with(c.starts_with)) << error;
  }
}

TEST_F(SkillSyncTest, TheCleanUpRemovesOldUnlistedEntriesAndSparesFreshOnes) {
  const std::string listed = skill_md("alpha");
  const std::string approved = skill_md("beta");
  skills.set_offers(
      {skills.offer("alpha", {{"SKILL.md", listed}}), skills.offer("beta", {{"SKILL.md", approved}})});
  const SyncedFile beta_md{"SKILL.md", sha256_hex(approved), approved.size()};
  update_state(skills.agent->store, [&](State& s) {
    s.approved_skills = {ApprovedSkill{"beta", {beta_md}, {}}};
  });

  const auto store = [&](const std::string& bytes) {
    EXPECT_TRUE(
        store_skill_file(skills.cache_dir(), SyncedFile{"x", sha256_hex(bytes), bytes.size()}, bytes));
    return skills.cache_entry(bytes);
  };
  const std::string old_unlisted = store("of a skill no longer offered");
  const std::string old_listed = store(listed);
  const std::string old_approved = store(approved);
  const std::string fresh_unlisted = store("just stored by an allow in progress");
  const std::string leftover = skills.cache_dir() + "/" + sha256_hex("y") + ".0123.part";
  std::ofstream(leftover) << "half";
  fs::create_directories(skills.cache_dir() + "/a-folder");
  for (const std::string& path : {old_unlisted, old_listed, old_approved, leftover}) {
    testing::age_file(path, std::chrono::hours(1));
  }

  sync();

  EXPECT_FALSE(testing::exists(old_unlisted));
  EXPECT_FALSE(testing::exists(leftover));
  EXPECT_TRUE(testing::exists(old_listed));
  EXPECT_TRUE(testing::exists(old_approved));
  EXPECT_TRUE(testing::exists(fresh_unlisted));
  EXPECT_TRUE(fs::is_directory(skills.cache_dir() + "/a-folder"));
}

TEST_F(SkillSyncTest, ALinkReplacedDuringAFetchEndsTheRunAndRemovesTheCache) {
  skills.set_offers({skills.offer("alpha", {{"SKILL.md", skill_md("alpha")}}),
                     skills.offer("beta", {{"SKILL.md", skill_md("beta")}})});
  set_download_error("alpha", "an old failure");
  skills.cloud().inject_fault(Endpoint::skill_file, testing::delay_fault(std::chrono::milliseconds(300)));
  auto run = boost::asio::co_spawn(skills.agent->executor,
                                   sync_skill_files(skills.agent, skills.link, skills.secret()),
                                   boost::asio::use_future);
  ASSERT_TRUE(skills.cloud().wait_for_requests(Endpoint::skill_file, 1, std::chrono::seconds(10)));
  update_state(skills.agent->store, [](State& s) { s.link->id = "link_paired_anew"; });
  run.get();

  EXPECT_FALSE(testing::exists(skills.cache_dir()));
  EXPECT_EQ(skills.cloud().request_count(Endpoint::skill_file), 1u);
  EXPECT_EQ(download_errors(), (std::map<std::string, std::string>{{"alpha", "an old failure"}}));
}

TEST_F(SkillSyncTest, TheTaskRunsOnceMoreHoweverOftenItWasAskedAgainThenClearsItsFlag) {
  // A file the cloud never serves: every run asks for it once.
  skills.set_offers({Json{{"name", "one"}, {"files", Json::array({unserved("SKILL.md", "never")})}}});
  skills.cloud().inject_fault(Endpoint::skill_file, testing::delay_fault(std::chrono::milliseconds(300)));
  {
    const auto shared = skills.agent->shared.lock();
    shared->skill_sync_running = true;
  }
  auto task = boost::asio::co_spawn(skills.agent->executor,
                                    skill_sync_task(skills.agent, skills.link, skills.secret()),
                                    boost::asio::use_future);
  ASSERT_TRUE(skills.cloud().wait_for_requests(Endpoint::skill_file, 1, std::chrono::seconds(10)));
  for (int i = 0; i < 3; ++i) {
    const auto shared = skills.agent->shared.lock();
    shared->skill_sync_again = true;
  }
  task.get();

  EXPECT_EQ(skills.cloud().request_count(Endpoint::skill_file), 2u);
  const auto shared = skills.agent->shared.lock();
  EXPECT_FALSE(shared->skill_sync_running);
  EXPECT_FALSE(shared->skill_sync_again);
}

}  // namespace
}  // namespace orvanta::agent
