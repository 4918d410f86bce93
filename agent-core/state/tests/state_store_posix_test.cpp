// The state store on a disk that runs out of room: a file-size limit, which only POSIX sets.
#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

#include "state/tests/state_store_fixture.hpp"

namespace orvanta::state {
namespace {

using testing::read_file;

TEST_F(StateStoreTest, SaveThatRunsOutOfRoomKeepsTheOldFileAndLeavesNoPart) {
  StateStore store = load_state(dir_.str());
  update_state(store, [](State& s) { s.paused = true; });
  const std::string before = read_file(state_file());
  // A file-size limit makes the write fail part-way, as a full disk does.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = before.size() + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  update_state(store, [](State& s) {
    for (int i = 0; i < 20; ++i) s.folders.push_back(folder("f" + std::to_string(i)));
  });
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(log_.events("state_not_saved").size(), 1u);
  EXPECT_EQ(read_file(state_file()), before);
  EXPECT_FALSE(fs::exists(path(dir_.at("state.json.part"))));
  EXPECT_EQ(snapshot_state(store).folders.size(), 20u);  // the change stays in memory
}

}  // namespace
}  // namespace orvanta::state
