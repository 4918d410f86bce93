// A skill's script whose program was replaced by a symbolic link leading out of the skill's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "agent/cloud_status.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::agent {
namespace {

TEST(ScriptStillValidTest, RefusesAProgramThatBecameALinkLeavingTheFolder) {
  const testing::TempDir dir;
  const std::string skill = dir.at("skills/tool");
  const std::string program = dir.write("skills/tool/bin/run", "x");
  const std::string outside = dir.write("elsewhere/run", "x");
  std::filesystem::remove(program);
  std::filesystem::create_symlink(outside, program);
  EXPECT_FALSE(script_still_valid(state::ApprovedScript{"run", "bin/run", "Runs", program, true}, skill));
}

}  // namespace
}  // namespace orvanta::agent
