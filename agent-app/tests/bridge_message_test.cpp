#include "bridge_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app_origin.hpp"

namespace orvanta::shell {
namespace {

using json::Json;

const std::string kKey = "0123456789abcdef0123456789abcdef";

TEST(BridgeMessage, ReadsTheCommandAndItsArguments) {
  Result<BridgeCall> call = read_bridge_message(
      R"({"key":"0123456789abcdef0123456789abcdef","command":"allow","args":{"name":"git","extra":[1]}})",
      kKey);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "allow");
  EXPECT_EQ(call->args, (Json{{"name", "git"}, {"extra", Json::array({1})}}));

  for (const std::string tail : {R"(})", R"(,"args":null})"}) {
    Result<BridgeCall> bare =
        read_bridge_message(R"({"key":")" + kKey + R"(","command":"status")" + tail, kKey);
    ASSERT_TRUE(bare) << tail;
    EXPECT_EQ(bare->args, Json::object());
  }
}

TEST(BridgeMessage, RefusesCallsWithoutThisRunsKey) {
  const std::vector<std::string> foreign = {
      R"({"command":"status","args":{}})",
      R"({"key":"","command":"status"})",
      R"({"key":"0123456789abcdef0123456789abcdee","command":"status"})",
      R"({"key":42,"command":"status"})",
  };
  for (const std::string& text : foreign) {
    Result<BridgeCall> call = read_bridge_message(text, kKey);
    ASSERT_FALSE(call) << text;
    EXPECT_EQ(call.error(), kForeignCallerText);
  }
  EXPECT_FALSE(read_bridge_message(R"({"key":"","command":"status"})", ""));

  const std::vector<std::string> unreadable = {
      "",
      "status",
      "[]",
      R"("text")",
      R"({"key":")" + kKey + R"("})",
      R"({"key":")" + kKey + R"(","command":7})",
      R"({"key":")" + kKey + R"(","command":"status")",
  };
  for (const std::string& text : unreadable) {
    Result<BridgeCall> call = read_bridge_message(text, kKey);
    ASSERT_FALSE(call) << text;
    EXPECT_EQ(call.error(), kUnreadableCallText) << text;
  }
}

TEST(BridgeScript, CarriesTheKeyForTheAppsTopFrameOnly) {
  struct Case {
    std::string script;
    std::string channel;
  };
  const std::vector<Case> cases = {
      {bridge_script(kKey), "handlers['orvanta']"},
      {web_message_bridge_script(kKey), "window.chrome.webview"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(c.script.find("const key = '" + kKey + "';"), std::string::npos) << c.channel;
    EXPECT_NE(c.script.find("window.top !== window"), std::string::npos) << c.channel;
    EXPECT_NE(c.script.find("window.location.protocol !== 'orvanta:'"), std::string::npos) << c.channel;
    EXPECT_NE(c.script.find("window.location.host !== 'app'"), std::string::npos) << c.channel;
    EXPECT_NE(c.script.find(c.channel), std::string::npos) << c.channel;
    EXPECT_NE(c.script.find("Object.freeze({ invoke: invoke })"), std::string::npos) << c.channel;
  }
}

TEST(WebMessage, AnswersTheCallOfItsId) {
  const std::vector<std::pair<std::string, Json>> ids = {
      {R"({"key":"k","command":"status","args":{},"id":7})", 7},
      {R"({"command":"status","id":12.5})", 12.5},
      {R"({"command":"status"})", nullptr},
      {R"({"command":"status","id":"7"})", nullptr},
      {R"({"command":"status","id":{"n":7}})", nullptr},
      {R"([7])", nullptr},
      {"not json", nullptr},
  };
  for (const auto& [text, id] : ids) EXPECT_EQ(read_bridge_message_id(text), id) << text;

  EXPECT_EQ(web_message_answer(7, Json{{"state", "unpaired"}}), R"({"id":7,"value":{"state":"unpaired"}})");
  EXPECT_EQ(web_message_answer(8, Json(nullptr)), R"({"id":8,"value":null})");
  EXPECT_EQ(web_message_answer(nullptr, fail(std::string("He said \"no\"."))),
            R"({"id":null,"error":"He said \"no\"."})");
}

TEST(AppOrigin, OnlyTheAppsOwnPages) {
  for (const std::string uri : {"orvanta://app/index.html", "orvanta://app/", "orvanta://app/app.js?x#y"}) {
    EXPECT_TRUE(is_app_uri(uri)) << uri;
  }
  for (const std::string uri : {"orvanta://app", "orvanta://app.example/", "orvanta://appx/index.html",
                                "orvanta://app@evil/", "https://app/index.html", "ORVANTA://app/index.html",
                                "about:blank", "data:text/html,x", "orvanta://other/index.html", ""}) {
    EXPECT_FALSE(is_app_uri(uri)) << uri;
  }
}

}  // namespace
}  // namespace orvanta::shell
