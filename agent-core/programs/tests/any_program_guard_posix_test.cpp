#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "programs/any_program_guard.hpp"

namespace orvanta::programs {
namespace {

// The host form judges what a path leads to: these are this host's own program files and links.
TEST(AnyProgramGuard, HostFormJudgesThisHostsLoaderAndEditorLinks) {
  for (const std::string_view loader : {"/lib64/ld-linux-x86-64.so.2", "/usr/bin/ld.so"}) {
    if (!std::filesystem::exists(loader)) continue;
    EXPECT_TRUE(programs::guard_any_program(loader, {"/bin/sh", "-c", "id"})) << loader;
  }
  if (std::filesystem::exists("/usr/bin/vi")) {
    EXPECT_TRUE(programs::guard_any_program("/usr/bin/vi", {"-c", "!id"}));
    EXPECT_FALSE(programs::guard_any_program("/usr/bin/vi", {"file"}));
  }
}

}  // namespace
}  // namespace orvanta::programs
