// The developer file tool called as the agent calls it, in a home folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "dev/dev_file.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::dev {

class DevFileTest : public ::testing::Test {
 protected:
  using Json = json::Json;

  Result<Json> call(Json args) { return run_dev_file(home.str(), args, stop); }

  // The answer text of a call that must succeed.
  std::string text(Json args) {
    const Result<Json> answer = call(args);
    EXPECT_TRUE(answer) << args << ": " << (answer ? "" : answer.error());
    if (!answer) return {};
    EXPECT_EQ(answer->size(), 1u);
    return answer->at("text").get<std::string>();
  }

  std::string refusal(Json args) {
    const Result<Json> answer = call(args);
    EXPECT_FALSE(answer) << args << ": " << (answer ? json::compact(*answer) : "");
    return answer ? std::string() : answer.error();
  }

  std::string read_text(const std::string& name, Json extra = Json::object()) {
    extra["tool"] = "read";
    extra["path"] = name;
    return text(extra);
  }

  testing::TempDir home;
  StopFlag stop{false};
};

}  // namespace orvanta::dev
