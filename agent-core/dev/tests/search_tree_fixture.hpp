// A small tree for the developer file tool's walk, glob and grep: files at several depths, the
// tool folders a walk passes over, and links to a folder and to a file where links are made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json.hpp"
#include "dev/dev_file.hpp"
#include "dev/file_search.hpp"
#include "dev/tests/special_entries.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {

class SearchTreeTest : public ::testing::Test {
 protected:
  using Json = json::Json;

  // A tool folder that the walk passes over, beside Build, which it walks: "build" where the file
  // system tells letter case apart; on Windows, where "build" would be Build itself, "dist".
#ifdef _WIN32
  static constexpr const char* kSkipped = "dist";
#else
  static constexpr const char* kSkipped = "build";
#endif

  void SetUp() override {
    root.write("top.txt", "alpha\nbeta\n");
    root.write("src/main.c", "int main() { return 0; }\n");
    root.write("src/deep/util.c", "// util\nint beta;\n");
    root.write("Build/kept.txt", "beta\n");
    root.write(std::string(kSkipped) + "/skipped.txt", "beta\n");
    root.write(".git/HEAD", "beta\n");
    root.write("node_modules/m.js", "beta\n");
    testing::make_link_where_links_are_made(root.at("src"), root.at("src-link"));
    testing::make_link_where_links_are_made(root.at("top.txt"), root.at("top-link.txt"));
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
