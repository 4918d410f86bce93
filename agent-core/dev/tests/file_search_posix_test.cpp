// The file search's cases that are about POSIX itself: folders without the right to list them,
// and hard links for a tree that is quick to make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dev/tests/search_tree_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {
namespace {

using json::Json;
namespace fs = std::filesystem;

const std::string kStoppedNote = "\u2026[stopped after 200000 entries: give a narrower path]";

TEST_F(SearchTreeTest, AFolderThatCannotBeListedIsAnErrorWhenWalkedAndPassedOverBelow) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser lists every folder";
  fs::create_directory(root.at("locked"));
  ::chmod(root.at("locked").c_str(), 0);
  const std::string prefix = root.at("locked") + ": Permission denied";
  EXPECT_EQ(call_refusal(Json{{"tool", "glob"}, {"path", "locked"}, {"pattern", "*"}}).rfind(prefix, 0), 0u);
  EXPECT_EQ(call_refusal(Json{{"tool", "grep"}, {"path", "locked"}, {"pattern", "x"}}).rfind(prefix, 0), 0u);
  // Below the walked folder, a folder that cannot be listed is passed over.
  EXPECT_EQ(call_text(Json{{"tool", "glob"}, {"pattern", "**/*.c"}}).find("locked"), std::string::npos);
  ::chmod(root.at("locked").c_str(), 0700);
}

// A tree of more entries than a walk reads: every answer says that the walk stopped, the answer
// that found nothing too. The entries are hard links to a few files, quick to make.
TEST(SearchBudget, EveryAnswerSaysThatTheWalkStopped) {
  const testing::TempDir root;
  const std::size_t per_file = 50001;
  for (int source = 0; source < 4; ++source) {
    const std::string file = root.write("s" + std::to_string(source), "needle\n");
    for (std::size_t i = 0; i < per_file; ++i) {
      ASSERT_EQ(::link(file.c_str(), (file + "-" + std::to_string(i)).c_str()), 0);
    }
  }
  StopFlag stop{false};
  const auto text = [&](Json args) {
    return run_dev_file(root.str(), args, stop)->at("text").get<std::string>();
  };
  EXPECT_EQ(text(Json{{"tool", "glob"}, {"pattern", "*.none"}}),
            "No files under " + root.str() + " match *.none.\n" + kStoppedNote);
  EXPECT_EQ(text(Json{{"tool", "grep"}, {"pattern", "nothing"}, {"glob", "s0*"}}),
            "Nothing under " + root.str() + " matches.\n" + kStoppedNote);
  const std::string hits = text(Json{{"tool", "glob"}, {"pattern", "s1-1"}});
  EXPECT_EQ(hits, "Under " + root.str() + ":\ns1-1\n" + kStoppedNote);
}

}  // namespace
}  // namespace orvanta::dev
