/*
 * Tests the store that keeps a State in memory and in state.json. load_state reads the file into a
 * StateStore, update_state runs a change on the State and saves it if same_state sees a
 * difference, and snapshot_state returns the State for comparison. Many tests put a marker text in
 * place of the file, so that a save shows as the marker being replaced. Others make the load or
 * save fail and then look at the log, at unsaved_changes and at what is left in the folder. The
 * final test checks same_state by itself, since it decides what gets saved.
 */
#include "state/state_store.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "state/tests/state_store_fixture.hpp"

namespace orvanta::state {
namespace {

using json::Json;
using testing::read_file;

// Stands in for state.json, so that a test can see whether a save replaced it.
constexpr std::string_view kMarker = R"({"marker": true})";

TEST_F(StateStoreTest, FirstStartHasEmptyStateAndWritesNothingUntilAChange) {
  StateStore store = load_state(dir_.str());
  EXPECT_EQ(store.path(), state_file());
  EXPECT_TRUE(same_state(snapshot_state(store), State{}));
  EXPECT_TRUE(log_.lines().empty());

  // dev_access is already false in an empty State, so this change alters nothing. The folder must
  // stay wholly empty, with neither a state.json nor a part file left by an attempted save.
  update_state(store, [](State& s) { s.dev_access = false; });
  EXPECT_FALSE(fs::exists(path(state_file())));
  EXPECT_TRUE(fs::is_empty(dir_.path()));

  update_state(store, [](State& s) { s.dev_access = true; });
  EXPECT_EQ(unsaved_changes(store), std::nullopt);
  State expected;
  expected.dev_access = true;
  EXPECT_EQ(read_file(state_file()), text_of(expected));
  EXPECT_FALSE(fs::exists(path(dir_.at("state.json.part"))));

  // The same value is set once more, this time with a file in place. Had the store saved again,
  // its text would have replaced the marker.
  dir_.write("state.json", kMarker);
  update_state(store, [](State& s) { s.dev_access = true; });
  EXPECT_EQ(read_file(state_file()), kMarker);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(StateStoreTest, LoadsWhatWasSaved) {
  State saved;
  saved.cloud_url = "https://cloud.example";
  saved.folders = {folder("a"), folder("b")};
  saved.programs = {Json::parse(R"({"name": "lint", "command": "eslint"})")};
  // Saves without a store, so the load below is tested against a file that no earlier update_state
  // call has touched.
  ASSERT_TRUE(save_state(state_file(), saved).ok());

  StateStore store = load_state(dir_.str());
  EXPECT_TRUE(same_state(snapshot_state(store), saved));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(StateStoreTest, ForeignKeysAreDroppedByTheNextSave) {
  dir_.write("state.json", R"({"version": 2, "paused": true})");
  StateStore store = load_state(dir_.str());
  EXPECT_TRUE(snapshot_state(store).paused);
  // The change has to alter something, or nothing would be written and "version" would stay in the
  // file. The new text is made from the State alone, which has no place for unknown keys.
  update_state(store, [](State& s) { s.any_program = true; });
  State expected;
  expected.paused = true;
  expected.any_program = true;
  EXPECT_EQ(read_file(state_file()), text_of(expected));
}

TEST_F(StateStoreTest, ResentOffersCountAsChangedOnlyWhenTheirOrderChanges) {
  StateStore store = load_state(dir_.str());
  update_state(store, [](State& s) {
    s.programs = {Json::parse(R"({"name": "a", "args": [1, 2]})"), Json::parse(R"({"name": "b"})")};
  });
  dir_.write("state.json", kMarker);

  update_state(store, [](State& s) {
    // The first offer has the same members in another order, which same_state does not count, so
    // the marker survives. The swap further down changes the order of the offers within the list,
    // which does count.
    s.programs = {Json::parse(R"({"args": [1, 2], "name": "a"})"), Json::parse(R"({"name": "b"})")};
  });
  EXPECT_EQ(read_file(state_file()), kMarker);

  update_state(store, [](State& s) { std::swap(s.programs[0], s.programs[1]); });
  EXPECT_EQ(read_file(state_file()), text_of(snapshot_state(store)));
}

TEST_F(StateStoreTest, EachChangeIsComparedWithTheStateTheLastOneLeft) {
  struct Step {
    const char* what;
    std::function<void(State&)> change;
    bool writes;
  };
  // The order of the steps is part of the test. Changing the offer back from 1.5 to 1 must write,
  // although an earlier step had already saved that value, because the comparison is with the step
  // just before. Setting 1 again then writes nothing.
  const std::vector<Step> steps = {
      {"an offer added", [](State& s) { s.skills = {Json::parse(R"({"a": 1})")}; }, true},
      {"the offer changed", [](State& s) { s.skills[0]["a"] = 1.5; }, true},
      {"the offer changed back", [](State& s) { s.skills[0]["a"] = 1; }, true},
      {"the offer set again", [](State& s) { s.skills[0] = Json::parse(R"({"a": 1})"); }, false},
      {"a folder added", [](State& s) { s.folders.push_back(folder("f")); }, true},
      {"the folder renamed", [](State& s) { s.folders[0].name = "Other"; }, true},
      {"the folder renamed back", [](State& s) { s.folders[0].name = "Shared"; }, true},
      {"a waiting link", [](State& s) { s.link = Link{"l", "c", "n", "code", 9, std::nullopt}; }, true},
      {"the link confirmed",
       [](State& s) {
         s.link->code.reset();
         s.link->expires_at.reset();
         s.link->agent = AgentName{"a", "b"};
       },
       true},
      {"the link forgotten", [](State& s) { s.link.reset(); }, true},
      {"the link forgotten again", [](State& s) { s.link.reset(); }, false},
  };
  StateStore store = load_state(dir_.str());
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // The marker is put back before each step, so the outcome shows whether this step wrote, not
    // whether some earlier one did.
    dir_.write("state.json", kMarker);
    update_state(store, step.change);
    EXPECT_EQ(read_file(state_file()), step.writes ? text_of(snapshot_state(store)) : std::string(kMarker));
  }
}

TEST_F(StateStoreTest, UnreadableFileIsKeptAsideBeforeTheFirstSave) {
  dir_.write("state.json", "{");
  // With this name already taken, the file to be kept must go to the next free one,
  // state.json.unreadable-2, and the older copy must stay as it is.
  dir_.write("state.json.unreadable", "older");
  StateStore store = load_state(dir_.str());
  EXPECT_TRUE(same_state(snapshot_state(store), State{}));
  ASSERT_EQ(log_.events("state_unreadable").size(), 1u);
  EXPECT_NE(log_.events("state_unreadable")[0].find(" WARN agent_core::approvals: "), std::string::npos);
  // Loading reports the bad file but leaves it in place. It is moved when a save is about to
  // replace it, so a run without changes does not touch it.
  EXPECT_EQ(read_file(state_file()), "{");

  update_state(store, [](State& s) { s.paused = false; });  // alters nothing
  EXPECT_EQ(read_file(state_file()), "{");

  update_state(store, [](State& s) { s.paused = true; });
  EXPECT_EQ(read_file(dir_.at("state.json.unreadable-2")), "{");
  EXPECT_EQ(read_file(dir_.at("state.json.unreadable")), "older");
  EXPECT_EQ(read_file(state_file()), text_of(snapshot_state(store)));
  const auto kept = log_.events("state_kept_aside");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find(dir_.at("state.json.unreadable-2")), std::string::npos);

  // Only the file found at load is kept aside; later saves replace their own file.
  update_state(store, [](State& s) { s.paused = false; });
  EXPECT_EQ(log_.events("state_kept_aside").size(), 1u);
  EXPECT_FALSE(fs::exists(path(dir_.at("state.json.unreadable-3"))));
  EXPECT_EQ(read_file(state_file()), text_of(State{}));
}

TEST_F(StateStoreTest, FileThatCannotBeReadIsKeptAsideToo) {
  // A folder in the file's place makes the read itself fail, so the log carries an operating
  // system error instead of a JSON one. The first save moves the folder aside with its contents,
  // and the name becomes free for the new file.
  fs::create_directory(path(state_file()));
  dir_.write("state.json/inside", "kept");
  StateStore store = load_state(dir_.str());
  ASSERT_EQ(log_.events("state_unreadable").size(), 1u);
  EXPECT_NE(log_.events("state_unreadable")[0].find("(os error "), std::string::npos);

  update_state(store, [](State& s) { s.screen_control = true; });
  EXPECT_EQ(read_file(dir_.at("state.json.unreadable/inside")), "kept");
  EXPECT_EQ(read_file(state_file()), text_of(snapshot_state(store)));
  EXPECT_TRUE(log_.events("state_not_saved").empty());
}

TEST_F(StateStoreTest, FailedSaveKeepsTheChangeAndALaterChangeWritesEverything) {
  // A regular file stands where a parent folder is needed, so the state folder cannot be created
  // and each save fails until the blocker is removed.
  const std::string blocker = dir_.write("blocker", "a regular file");
  const std::string state_dir = blocker + "/state";
  StateStore store = load_state(state_dir);

  // The change's own result comes back even though the save failed. Callers learn about the
  // failure from unsaved_changes or the log, not from this return value.
  const int result = update_state(store, [](State& s) {
    s.android_dev = true;
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_TRUE(snapshot_state(store).android_dev);
  const auto not_saved = log_.events("state_not_saved");
  ASSERT_EQ(not_saved.size(), 1u);
  EXPECT_NE(not_saved[0].find("error="), std::string::npos);
  EXPECT_NE(not_saved[0].find("(os error "), std::string::npos);
  // Until a later save succeeds, the store says why the State is not on disk.
  const std::optional<std::string> why = unsaved_changes(store);
  ASSERT_TRUE(why);
  EXPECT_NE(not_saved[0].find(*why), std::string::npos);
  EXPECT_NE(why->find("(os error "), std::string::npos);

  fs::remove(path(blocker));
  // With the blocker gone a save could succeed, but a change that alters nothing does not retry
  // it, so the reason stays in place. The next real change writes the whole State, including the
  // android_dev set while saving was impossible.
  update_state(store, [](State& s) { s.android_dev = true; });  // alters nothing
  EXPECT_FALSE(fs::exists(path(state_dir)));
  EXPECT_EQ(unsaved_changes(store), why);

  update_state(store, [](State& s) { s.folders.push_back(folder("f")); });
  State expected;
  expected.android_dev = true;
  expected.folders = {folder("f")};
  EXPECT_EQ(read_file(state_dir + "/state.json"), text_of(expected));
  EXPECT_EQ(log_.events("state_not_saved").size(), 1u);
  EXPECT_EQ(unsaved_changes(store), std::nullopt);
}

TEST_F(StateStoreTest, RefusedRenameLeavesTheFileAsItWasAndNoPartBehind) {
  StateStore store = load_state(dir_.str());
  // Made after the load, so the store found no file and has nothing to keep aside. In
  // FileThatCannotBeReadIsKeptAsideToo the folder is there before the load and gets moved. Here
  // the new text cannot take the folder's name, so the save fails and must clear away its part
  // file.
  fs::create_directory(path(state_file()));
  update_state(store, [](State& s) { s.paused = true; });
  ASSERT_EQ(log_.events("state_not_saved").size(), 1u);
  EXPECT_TRUE(fs::is_directory(path(state_file())));
  EXPECT_FALSE(fs::exists(path(dir_.at("state.json.part"))));

  // fs::remove deletes a folder only when it is empty, which this one is. The save that follows
  // also carries paused, the change whose own save had failed.
  fs::remove(path(state_file()));
  update_state(store, [](State& s) { s.dev_access = true; });
  EXPECT_EQ(read_file(state_file()), text_of(snapshot_state(store)));
  EXPECT_FALSE(fs::exists(path(dir_.at("state.json.part"))));
  EXPECT_TRUE(snapshot_state(store).paused);
}

TEST_F(StateStoreTest, StateThatCannotBeWrittenIsReportedAndKeptInMemory) {
  StateStore store = load_state(dir_.str());
  // The byte 0xFF has no place in UTF-8, so the text cannot be made and no state.json appears. The
  // folder still counts in memory, as after a failure of the disk.
  update_state(store, [](State& s) { s.folders.push_back(folder("f", "/srv/\xFF")); });
  const auto not_saved = log_.events("state_not_saved");
  ASSERT_EQ(not_saved.size(), 1u);
  EXPECT_NE(not_saved[0].find("no Unicode form"), std::string::npos);
  EXPECT_EQ(snapshot_state(store).folders.size(), 1u);
  EXPECT_FALSE(fs::exists(path(state_file())));
}

TEST_F(StateStoreTest, ChangeResultsComeBackUnchanged) {
  StateStore store = load_state(dir_.str());
  const std::string id = update_state(store, [](State& s) {
    s.folders.push_back(folder("new-id"));
    return s.folders.back().id;
  });
  EXPECT_EQ(id, "new-id");

  // A unique_ptr cannot be copied, so this compiles only if update_state moves the change's result
  // out to the caller.
  auto owned = update_state(store, [](State&) { return std::make_unique<int>(5); });
  EXPECT_EQ(*owned, 5);

  // The lambda returns s by value, so copy is a State of its own, not a reference into the store.
  // It already includes the change made one line earlier.
  const State copy = update_state(store, [](State& s) {
    s.paused = true;
    return s;
  });
  EXPECT_TRUE(copy.paused);
  EXPECT_EQ(read_file(state_file()), text_of(copy));
}

TEST_F(StateStoreTest, FaultInAChangeLeavesTheStoreUsableAndUnchanged) {
  StateStore store = load_state(dir_.str());
  EXPECT_THROW(update_state(store,
                            [](State& s) {
                              // Sets paused before throwing, so the test can tell that a half-made
                              // change is discarded. The later change then shows that the
                              // exception did not leave the store stuck.
                              s.paused = true;
                              throw std::runtime_error("fault");
                            }),
               std::runtime_error);
  EXPECT_FALSE(snapshot_state(store).paused);
  EXPECT_FALSE(fs::exists(path(state_file())));
  update_state(store, [](State& s) { s.paused = true; });
  EXPECT_TRUE(snapshot_state(store).paused);
}

TEST_F(StateStoreTest, TwoThreadsChangingAtOnceBothLand) {
  StateStore store = load_state(dir_.str());
  constexpr int kEach = 40;
  // Both threads run this on the same store with their own prefix, giving the ids a0 to a39 and b0
  // to b39. An update that worked from an outdated copy would lose some of them, and the count
  // would fall short of 80.
  const auto add = [&store](const std::string& prefix) {
    for (int i = 0; i < kEach; ++i) {
      update_state(store, [&](State& s) { s.folders.push_back(folder(prefix + std::to_string(i))); });
    }
  };
  std::thread first(add, "a");
  std::thread second(add, "b");
  first.join();
  second.join();

  const State state = snapshot_state(store);
  ASSERT_EQ(state.folders.size(), 2u * kEach);
  // Each counter holds the next number due from its thread. The threads may interleave in any way,
  // but after a0 the next id starting with a must be a1, so one thread's changes cannot overtake
  // each other.
  int next_a = 0;
  int next_b = 0;
  for (const auto& f : state.folders) {
    const int expected = f.id[0] == 'a' ? next_a++ : next_b++;
    EXPECT_EQ(f.id.substr(1), std::to_string(expected));  // each thread's changes in its order
  }
  EXPECT_EQ(read_file(state_file()), text_of(state));
  StateStore reloaded = load_state(dir_.str());
  EXPECT_TRUE(same_state(snapshot_state(reloaded), state));
}

// Three levels of folders are absent before the call, and save_state has to create them itself. No
// part file may remain next to the finished one.
TEST_F(StateStoreTest, SaveCreatesMissingFolders) {
  const std::string file = dir_.at("a/b/c/state.json");
  State state;
  state.cloud_url = "https://x";
  ASSERT_TRUE(save_state(file, state).ok());
  EXPECT_EQ(read_file(file), text_of(state));
  EXPECT_FALSE(fs::exists(path(dir_.at("a/b/c/state.json.part"))));
}

// A state folder whose name is not plain ASCII (a profile folder such as C:\Users\Zo\xC3\xAB) is made under
// that very name, and the State saved there loads back.
TEST_F(StateStoreTest, StateFolderNamesBeyondAsciiAreKeptAsWritten) {
  // The names are spelled as UTF-8 bytes, so the test does not depend on the encoding of this
  // source file. They need two, three and four bytes for a character. Those beyond the BMP take
  // two units in UTF-16, which a conversion that handles one unit at a time would break.
  const struct {
    const char* what;
    std::string name;
  } kNames[] = {
      {"ASCII", "Orvanta Agent"},
      {"Latin-1", "Zo\xC3\xAB"},                                      // Zoë
      {"CJK", "\xE7\x94\xA8\xE6\x88\xB7"},                            // 用户
      {"beyond the BMP", "agent \xF0\x9F\x98\x80 \xF0\x90\x90\xB7"},  // U+1F600, U+10437
  };
  for (const auto& entry : kNames) {
    SCOPED_TRACE(entry.what);
    const std::string state_dir = dir_.at(entry.name);
    StateStore store = load_state(state_dir);
    // Puts the folder's name into the saved text as well, so the same characters are tested both
    // as a place on disk and as a path inside the State.
    update_state(store, [&](State& s) { s.folders.push_back(folder("f", state_dir)); });
    EXPECT_TRUE(log_.events("state_not_saved").empty());
    // Lists the parent folder instead of asking whether the path exists. A name garbled in the
    // same way on writing and on lookup would still be found by its path, but not under its true
    // bytes here.
    const std::vector<std::string> names = testing::names_in(dir_.str());
    EXPECT_NE(std::find(names.begin(), names.end(), entry.name), names.end());
    EXPECT_EQ(read_file(platform::join_path(state_dir, "state.json")), text_of(snapshot_state(store)));
    StateStore reloaded = load_state(state_dir);
    EXPECT_TRUE(same_state(snapshot_state(reloaded), snapshot_state(store)));
  }
}

// The equality that decides whether a change is saved.
TEST(SameStateTest, EveryFieldCounts) {
  // Fills the link and the lists so that each change below has an entry to alter, and leaves
  // cloud_url unset so that setting it is a change. The two folders differ in id and path,
  // otherwise swapping them would go unseen.
  State base;
  base.link = Link{"l", "c", "n", "code", 5, AgentName{"a", "b"}};
  base.programs = {Json::parse(R"({"a": 1, "b": [1, 2]})")};
  base.approved = {Approved{"p", "c", {{ArgPart::Kind::Value, "v"}}, "/usr/bin/p"}};
  base.skills = {Json(1)};
  base.approved_skills = {
      ApprovedSkill{"s", {SyncedFile{"f", "h", 1}}, {ApprovedScript{"n", "c", "d", "/bin/c", false}}}};
  base.placed_skills = {PlacedSkill{"s", {SyncedFile{"f", "h", 1}}}};
  base.folders = {folder("x", "/srv/a"), folder("y", "/srv/b")};

  // Paths are compared by their components, not their spelling: /srv//a/ equals /srv/a, and
  // /usr/./bin/p equals /usr/bin/p. A change of this kind alone does not cause a save.
  const std::vector<std::pair<const char*, std::function<void(State&)>>> same = {
      {"nothing changed", [](State&) {}},
      {"offer members reordered", [](State& s) { s.programs[0] = Json::parse(R"({"b": [1, 2], "a": 1})"); }},
      {"a folder path with doubled and trailing separators",
       [](State& s) { s.folders[0].path = "/srv//a/"; }},
      {"a program path with a dot component", [](State& s) { s.approved[0].path = "/usr/./bin/p"; }},
  };
  // Each entry alters one thing, so a comparison that skips a field fails under that field's name.
  // A field added to State needs an entry here, or changes to it could go unsaved without a
  // failing test. Letter case in a path counts, as p and P show.
  const std::vector<std::pair<const char*, std::function<void(State&)>>> differ = {
      {"cloud_url set", [](State& s) { s.cloud_url = "u"; }},
      {"link removed", [](State& s) { s.link.reset(); }},
      {"code cleared", [](State& s) { s.link->code.reset(); }},
      {"expires_at moved", [](State& s) { s.link->expires_at = 6; }},
      {"agent label", [](State& s) { s.link->agent->label = "B"; }},
      {"paused", [](State& s) { s.paused = true; }},
      {"an offer value", [](State& s) { s.programs[0]["a"] = 2; }},
      {"an offer array reordered", [](State& s) { s.programs[0]["b"] = Json::parse("[2, 1]"); }},
      {"an argument part's kind", [](State& s) { s.approved[0].args[0].kind = ArgPart::Kind::Param; }},
      {"a program path", [](State& s) { s.approved[0].path = "/usr/bin/q"; }},
      {"a path in another case", [](State& s) { s.approved[0].path = "/usr/bin/P"; }},
      {"a skill offer", [](State& s) { s.skills.push_back(Json(2)); }},
      {"a file size", [](State& s) { s.approved_skills[0].files[0].size = 2; }},
      {"a script's folder flag", [](State& s) { s.approved_skills[0].scripts[0].in_folder = true; }},
      {"a placed file id", [](State& s) { s.placed_skills[0].files[0].id = "i"; }},
      {"folders reordered", [](State& s) { std::swap(s.folders[0], s.folders[1]); }},
      {"a folder mode", [](State& s) { s.folders[0].mode = Mode::Write; }},
      {"a folder description", [](State& s) { s.folders[0].description = "d"; }},
      {"any_program", [](State& s) { s.any_program = true; }},
      {"screen_control", [](State& s) { s.screen_control = true; }},
      {"dev_access", [](State& s) { s.dev_access = true; }},
      {"android_dev", [](State& s) { s.android_dev = true; }},
  };
  for (const auto& [what, change] : same) {
    SCOPED_TRACE(what);
    // Starts from a fresh copy each time, so the changes do not add up and cannot hide one
    // another.
    State other = base;
    change(other);
    EXPECT_TRUE(same_state(base, other));
  }
  for (const auto& [what, change] : differ) {
    SCOPED_TRACE(what);
    State other = base;
    change(other);
    EXPECT_FALSE(same_state(base, other));
    // Asks in both directions because a comparison can be lopsided. With skills [1] and [1, 2],
    // one that walked just the first list would find no difference one way round and see it the
    // other way.
    EXPECT_FALSE(same_state(other, base));
  }
}

}  // namespace
}  // namespace orvanta::state
