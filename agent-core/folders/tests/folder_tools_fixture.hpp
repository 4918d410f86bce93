// The folder tools' test fixture: a shared folder "f1" (for writing) and a folder outside it in a
// fresh temporary folder, the agent's own files named inside that folder, and short ways to call
// the tools.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "documents/document_text.hpp"
#include "folders/folder_tools.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::folders {

inline const std::string kOutside(kOutsideText);
inline const std::string kOwn(kOwnFilesText);

class FolderToolsTest : public ::testing::Test {
 protected:
  using Json = json::Json;
  using Folder = state::Folder;

  void SetUp() override {
    namespace fs = std::filesystem;
    share = root.at("share");
    outside = root.at("outside");
    fs::create_directories(platform::path_from_utf8(share));
    fs::create_directories(platform::path_from_utf8(outside));
    root.write("outside/secret.txt", "SECRET");
    folders = {Folder{"f1", "Share", share, state::Mode::Write, ""}};
    settings.own_files = AgentFiles{root.at("state"), root.at("config/autostart/orvanta-agent.desktop"), {}};
    settings.pdf.readers = *documents::PdfReaders::open(ORVANTA_PDF_TEXT_PROGRAM);
  }

  Result<Json> call(const std::string& tool, const std::optional<std::string>& folder,
                    Json args = Json::object()) {
    return folder_tool(folders, tool, folder, args, settings, stop.get_token());
  }
  // The answer object of a tool that answers through text_result.
  Json answer(const std::string& tool, Json args, const std::string& folder = "f1") {
    Result<Json> result = call(tool, folder, std::move(args));
    EXPECT_TRUE(result) << tool << ": " << (result ? "" : result.error());
    if (!result) return nullptr;
    return json::parse((*result)["text"].get<std::string>()).value();
  }
  std::string refusal(const std::string& tool, Json args, const std::string& folder = "f1") {
    Result<Json> result = call(tool, folder, std::move(args));
    EXPECT_FALSE(result) << tool << " " << args.dump();
    return result ? std::string() : result.error();
  }
  std::string read_text(const std::string& path, const std::string& folder = "f1") {
    Result<Json> result = call("folder_read", folder, Json{{"path", path}});
    if (!result) return "error: " + result.error();
    return (*result)["text"].get<std::string>();
  }
  // What a write answers: "written", or its error.
  std::string write_text(const std::string& path, const std::string& content,
                         const std::string& folder = "f1") {
    Result<Json> result = call("folder_write", folder, Json{{"path", path}, {"content", content}});
    return result ? "written" : result.error();
  }
  void link(const std::string& target, const std::string& at) { std::filesystem::create_symlink(target, at); }

  testing::TempDir root;
  std::string share;
  std::string outside;
  std::vector<Folder> folders;
  FolderToolSettings settings;
  std::stop_source stop;
};

class FolderFindTest : public FolderToolsTest {
 protected:
  std::vector<std::string> found(const std::string& query,
                                 const std::optional<std::string>& folder = std::nullopt) {
    Result<Json> result = call("folder_find", folder, Json{{"query", query}});
    EXPECT_TRUE(result);
    std::vector<std::string> paths;
    const Json answer = json::parse((*result)["text"].get<std::string>()).value();
    for (const Json& file : answer["files"])
      paths.push_back(std::to_string(file["folder"].get<int>()) + ":" + file["path"].get<std::string>());
    std::sort(paths.begin(), paths.end());
    return paths;
  }
};

// Names beyond ASCII, as the AI writes them (UTF-8), reach the disk as those very names through
// every tool and come back so; a shared folder named so works the same.

}  // namespace orvanta::folders
