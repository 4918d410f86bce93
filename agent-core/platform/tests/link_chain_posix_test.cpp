/*
 * Checks the list of paths met while following a link, from the path asked about to the file at
 * the end. The fixture makes links in a temporary folder, and the tests compare whole chains, with
 * their order.
 */
#include "platform/link_chain.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_fs.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::platform {
namespace {

namespace fs = std::filesystem;
using Chain = std::vector<std::string>;

class LinkChainTest : public ::testing::Test {
 protected:
  // The folder's canonical form, so that the chains below end where realpath ends.
  std::string at(const std::string& relative) const {
    return (fs::canonical(dir.path()) / relative).string();
  }
  // The target is stored as given, so a relative one is read from the link's own folder.
  void link(const std::string& relative, const std::string& target) const {
    fs::create_directories(fs::path(at(relative)).parent_path());
    fs::create_symlink(target, at(relative));
  }

  testing::TempDir dir;
};

TEST_F(LinkChainTest, AFileThatIsNoLinkIsItsOwnChain) {
  const std::string file = at("tool");
  dir.write("tool", "x");
  // A path is its own chain whether or not it exists.
  EXPECT_EQ(link_chain(file), Chain{file});
  EXPECT_EQ(link_chain("/no/such/file"), Chain{"/no/such/file"});
}

TEST_F(LinkChainTest, FollowsRelativeAndAbsoluteTargetsToTheCanonicalFile) {
  dir.write("real/bash", "x");
  link("bin/sh", at("real/bash"));
  link("bin/ls", "sh");
  link("other/run", "../bin/ls");
  // Relative targets are joined without folding "..", so other/../bin/ls stays as it is.
  EXPECT_EQ(link_chain(at("other/run")),
            (Chain{at("other/run"), at("other/../bin/ls"), at("other/../bin/sh"), at("real/bash")}));
  // A link in a folder of the path renames no program: only the canonical path is added.
  link("alias", "real");
  EXPECT_EQ(link_chain(at("alias/bash")), (Chain{at("alias/bash"), at("real/bash")}));
}

TEST_F(LinkChainTest, StopsAtABrokenLinkAndAfterTheSystemsLimitOfLinks) {
  link("broken", "missing");
  // The missing target is still listed.
  EXPECT_EQ(link_chain(at("broken")), (Chain{at("broken"), at("missing")}));
  link("a", "b");
  link("b", "a");
  const Chain loop = link_chain(at("a"));
  // The starting path and one more for each hop followed.
  ASSERT_EQ(loop.size(), kMaxLinkHops + 1);
  // Even positions hold a, so this relies on an even kMaxLinkHops.
  EXPECT_EQ(loop.back(), at("a"));
}

}  // namespace
}  // namespace orvanta::platform
