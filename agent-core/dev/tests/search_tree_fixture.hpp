// A small tree for the developer file tool's walk, glob and grep: files at several depths, the
// tool folders a walk passes over, and links to a folder and to a file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json.hpp"
#include "dev/dev_file.hpp"
#include "dev/file_search.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {

class SearchTreeTest : public ::testing::Test {
 protected:
  using Json = json::Json;

  void SetUp() override {
    root.write("top.txt", "alpha\nbeta\n");
    root.write("src/main.c", "int main() { return 0; }\n");
    root.write("src/deep/util.c", "// util\nint beta;\n");
    root.write("Build/kept.txt", "beta\n");
    root.write("build/skipped.txt", "beta\n");
    root.write(".git/HEAD", "beta\n");
    root.write("node_modules/m.js", "beta\n");
    std::filesystem::create_symlink(root.at("src"), root.at("src-link"));
    std::filesystem::create_symlink(root.at("top.txt"), root.at("top-link.txt"));
  }

  Result<FileWalk> walk(std::size_t budget = kMaxWalkEntries, std::string folder = {}) {
    return walk_files(folder.empty() ? root.str() : folder, budget, stop);
  }

  std::string call_text(Json args) {
    const Result<Json> answer = run_dev_file(root.str(), args, stop);
    EXPECT_TRUE(answer) << args << ": " << (answer ? "" : answer.error());
    return answer ? answer->at("text").get<std::string>() : std::string();
  }

  std::string call_refusal(Json args) {
    const Result<Json> answer = run_dev_file(root.str(), args, stop);
    EXPECT_FALSE(answer) << args;
    return answer ? std::string() : answer.error();
  }

  testing::TempDir root;
  StopFlag stop{false};
};

}  // namespace orvanta::dev
