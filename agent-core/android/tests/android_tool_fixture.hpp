// The Android tools called through their frame against the stand-in adb, in a home folder of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "android/adb_runner.hpp"
#include "android/android_tool.hpp"
#include "android/tests/standin_adb_support.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "platform/host_fs.hpp"
#include "platform/path_text.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::android {

using json::Json;
using testing::answer;
using testing::Args;

const std::string kEmu = "emulator-5554";
const Args kDevices = {"devices"};

inline Args on_emu(Args args) { return adb_device_args(kEmu, std::move(args)); }
inline Args shell(const std::string& command) { return on_emu({"shell", command}); }

inline Json text_result(const std::string& text) { return Json{{"text", text}}; }

class AndroidToolTest : public ::testing::Test {
 protected:
  ToolOutcome call(const std::string& tool, Json args = Json::object(), PushSources sources = {}) {
    auto runner = std::make_shared<const AdbRunner>(adb.program());
    return testing::run_on(runtime.executor(), android_tool(tool, std::move(args), home.str(),
                                                            std::move(runner), std::move(sources)));
  }

  // The call's result, which must be a success.
  Json result(const std::string& tool, Json args = Json::object(), PushSources sources = {}) {
    ToolOutcome outcome = call(tool, std::move(args), std::move(sources));
    EXPECT_TRUE(outcome) << tool << ": " << outcome.error();
    return outcome ? *outcome : Json();
  }

  // The call's failure text, which must be a failure.
  std::string failure(const std::string& tool, Json args = Json::object(), PushSources sources = {}) {
    ToolOutcome outcome = call(tool, std::move(args), std::move(sources));
    EXPECT_FALSE(outcome) << tool << ": " << (outcome ? json::compact(*outcome) : "");
    return outcome ? std::string() : outcome.error();
  }

  // The refusal of a file outside the shared folders.
  static std::string not_shared(const std::string& path) {
    return "Only files in the folders the person shares in Orvanta Agent can be sent to a phone, and " +
           path +
           " is not in one. The person can share its folder in Orvanta Agent, or turn on 'Let Orvanta use "
           "this "
           "PC as a developer' there.";
  }

  // The stand-in answers these rules; the phone list is the default one (emulator-5554).
  void rules(const std::vector<Json>& list) const { adb.plan({{"rules", Json(list)}}); }

  // The runs since the last look, then forgets them.
  std::vector<Args> runs() const {
    std::vector<Args> seen = adb.calls();
    adb.forget_calls();
    return seen;
  }

  // The one file sent since the last look, by the run `command` ("push", "install -r") with
  // `after` behind the file's name: adb is given a name of the file's own name (on POSIX in a
  // private folder, gone once the call has ended) and reads the sent bytes through it. Gives
  // those bytes.
  std::string sent_once(const Args& command, const std::string& name, const Args& after = {}) {
    const std::vector<Args> seen = runs();
    const std::vector<Args> sent = adb.sent();
    adb.forget_sent();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(sent.size(), 1u);
    if (seen.size() != 2 || sent.size() != 1) return {};
    EXPECT_EQ(seen[0], kDevices);
    Args expected = on_emu(command);
    expected.push_back(sent[0][0]);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(seen[1], expected);
    const std::filesystem::path given = platform::path_from_utf8(sent[0][0]);
    EXPECT_EQ(platform::utf8_from_path(given.filename()), name);
#ifndef _WIN32
    EXPECT_TRUE(platform::utf8_from_path(given.parent_path().filename()).starts_with("orvanta-send-"))
        << given;
    EXPECT_FALSE(std::filesystem::exists(given.parent_path())) << given;
#endif
    return sent[0][1];
  }

  async::Runtime runtime{2, 2};
  testing::StandinAdb adb;
  testing::TempDir home;
};

class AndroidPullTest : public AndroidToolTest {
 protected:
  std::string downloads(const std::string& name = "") const {
    const std::string folder = platform::join_path(platform::join_path(home.str(), "Downloads"), "Orvanta");
    return name.empty() ? folder : platform::join_path(folder, name);
  }
  // Takes the name `path` for something that is no file: a link that leads nowhere where links
  // can be made (POSIX; Wine makes none), else a folder.
  void take_name(const std::string& path) const {
#ifdef _WIN32
    std::filesystem::create_directory(platform::path_from_utf8(path));
#else
    std::filesystem::create_symlink(home.at("nowhere"), path);
#endif
  }
  // The names in the download folder.
  std::vector<std::string> kept() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(platform::path_from_utf8(downloads()))) return names;
    for (const auto& entry : std::filesystem::directory_iterator(platform::path_from_utf8(downloads()))) {
      names.push_back(platform::utf8_from_path(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The one pull run since the last look: its phone path and the temporary file it wrote.
  std::string pulled_to(const std::string& phone_path) {
    const std::vector<Args> seen = runs();
    EXPECT_EQ(seen.size(), 2u);
    if (seen.size() != 2) return {};
    EXPECT_EQ(seen[0], kDevices);
    const Args& pull = seen[1];
    EXPECT_EQ(pull.size(), 5u);
    if (pull.size() != 5) return {};
    EXPECT_EQ(Args(pull.begin(), pull.begin() + 4), on_emu({"pull", phone_path}));
    const std::filesystem::path temporary = platform::path_from_utf8(pull[4]);
    EXPECT_EQ(platform::utf8_from_path(temporary.parent_path()), downloads());
    EXPECT_TRUE(platform::utf8_from_path(temporary.filename()).starts_with(".orvanta-pull-")) << pull[4];
    return pull[4];
  }
};

}  // namespace orvanta::android
