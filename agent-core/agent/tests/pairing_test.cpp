#include "agent/pairing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "agent/cloud_api.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "approvals/state_changes.hpp"
#include "base/clock.hpp"
#include "base/digest.hpp"
#include "programs/tests/helper/process_checks.hpp"
#include "stand_in_cloud.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using approvals::forget_link;
using state::AgentName;
using state::Link;
using state::snapshot_state;
using state::State;
using state::update_state;

namespace {

using json::Json;
using tools::Endpoint;
using tools::Fault;

const std::string kNameSentence = "Type a name for the agent: one line, up to 60 characters.";
const std::string kUnreadable = "Orvanta Cloud's answer could not be read.";
const std::string kUnreachable = "Orvanta Cloud could not be reached.";

TEST(CheckAgentName, TrimsOrRefuses) {
  const std::string sixty_wide(60 * 2, 'x');
  std::string sixty_umlauts;
  for (int i = 0; i < 60; ++i) sixty_umlauts += "ü";
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"  Desk agent \t", "Desk agent"},
      {sixty_umlauts, sixty_umlauts},
      {std::string(60, 'a'), std::string(60, 'a')},
      {"\u3000Büro\u3000", "Büro"},
  };
  for (const auto& [typed, name] : accepted) {
    const Result<std::string> checked = check_agent_name(typed);
    ASSERT_TRUE(checked) << typed;
    EXPECT_EQ(*checked, name);
  }
  const std::vector<std::string> refused = {
      "",          "   ",      std::string(61, 'a'), sixty_umlauts + "ü", "two\nlines",
      "tab\there", "bell\x07", "next\xC2\x85line",   "bad\xFFutf8",
  };
  for (const std::string& typed : refused) {
    const Result<std::string> checked = check_agent_name(typed);
    ASSERT_FALSE(checked) << typed;
    EXPECT_EQ(checked.error(), kNameSentence);
  }
}

TEST(FormatPairingCode, ShowsTheCodeInUpperCaseWithAHyphen) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abcd2345", "ABCD-2345"},        {" ab1c ", "AB1C"}, {"abcde", "ABCD-E"},
      {"AB-CDEFG", "AB-CDEFG"},         {"", ""},           {"abc", "ABC"},
      {"  abcdefghij ", "ABCD-EFGHIJ"},
  };
  for (const auto& [code, shown] : cases) EXPECT_EQ(format_pairing_code(code), shown) << code;
}

TEST(IsCodeText, AllowsHyphensLettersAndDigits) {
  EXPECT_TRUE(is_code_text(""));
  EXPECT_TRUE(is_code_text("AZaz09-"));
  EXPECT_FALSE(is_code_text("AB CD"));
  EXPECT_FALSE(is_code_text("AB_CD"));
  EXPECT_FALSE(is_code_text("ÄB"));
}

TEST(NewLinkSecret, IsFortyThreeUrlSafeCharacters) {
  const std::string first = new_link_secret().value();
  const std::string second = new_link_secret().value();
  EXPECT_NE(first, second);
  for (const std::string& secret : {first, second}) {
    ASSERT_EQ(secret.size(), 43u);
    EXPECT_EQ(secret.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << secret;
  }
}

TEST(DecodePairingAnswer, AppliesTheIdCodeAndLifetimeRules) {
  const std::string id65(65, 'a');
  struct Case {
    std::string body;
    std::string expected;  // "id code expires_in", or the sentence
  };
  const std::vector<Case> cases = {
      {R"({"id":"L1","code":"abcd2345","expires_in":90})", "L1 abcd2345 90"},
      {R"({"id":"L1","code":"abcd2345"})", "L1 abcd2345 600"},
      {R"({"id":"L1","code":"abcd2345","expires_in":0})", "L1 abcd2345 0"},
      {R"({"id":"L1","code":"abcd2345","expires_in":90.5})", "L1 abcd2345 600"},
      {R"({"id":"L1","code":"abcd2345","expires_in":-5})", "L1 abcd2345 600"},
      {R"({"id":"L1","code":"abcd2345","expires_in":"90"})", "L1 abcd2345 600"},
      {R"({"id":"L1","code":"abcd2345","expires_in":null})", "L1 abcd2345 600"},
      {R"({"id":"L1","code":"AB-CD","expires_in":18446744073709551615})", "L1 AB-CD 18446744073709551615"},
      {R"({"id":"L1","code":"0123456789abcdef"})", "L1 0123456789abcdef 600"},
      {R"({"id":"L1","code":"0123456789abcdefg"})", kUnreadable},
      {R"({"id":"L1","code":"ab cd"})", kUnreadable},
      {R"({"id":"L1","code":""})", kUnreadable},
      {R"({"id":"L1","code":12345678})", kUnreadable},
      {R"({"id":"L1"})", kUnreadable},
      {R"({"id":"L.1","code":"abcd"})", kUnreadable},
      {R"({"id":")" + id65 + R"(","code":"abcd"})", kUnreadable},
      {R"({"id":5,"code":"abcd"})", kUnreadable},
      {R"(["L1","abcd"])", kUnreadable},
      {"<html>", kUnreachable},
      {"", kUnreachable},
  };
  for (const Case& c : cases) {
    const Result<PairingAnswer> answer = decode_pairing_answer(c.body);
    const std::string got =
        answer ? answer->id + " " + answer->code + " " + std::to_string(answer->expires_in) : answer.error();
    EXPECT_EQ(got, c.expected) << c.body;
  }
}

TEST(PairingRequest, HoldsTheMembersInOrder) {
  AgentConfig config;
  config.device_name = " studio.local ";
  const Json request = pairing_request(config, "Desk", "secret");
  EXPECT_EQ(json::compact(request), R"({"kind":"orvanta-windows","name":"Desk","secret_hash":")" +
                                        sha256_hex("secret") +
                                        R"(","browser":"studio","extension_version":"0.2.0"})");
}

// Pairing against the stand-in cloud on 127.0.0.1.
class PairingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> base = cloud.start();
    ASSERT_TRUE(base);
    base_url = *base;
  }

  AgentConfig config() {
    AgentConfig settings = harness.config();
    settings.cloud_url_override = base_url;
    return settings;
  }

  AgentPtr make_agent() { return harness.make_agent(config()); }

  Status<> start(const AgentPtr& agent, std::string name = "  Desk agent ") {
    return harness.run(start_pairing(agent, std::move(name)));
  }

  // Starts a pairing that must succeed and gives its link.
  Link start_waiting(const AgentPtr& agent) {
    const Status<> started = start(agent);
    EXPECT_TRUE(started) << (started ? "" : started.error());
    return snapshot_state(agent->store).link.value_or(Link{});
  }

  // Expects that nothing of a pairing was recorded on the PC.
  void expect_nothing_recorded(Agent& agent) {
    EXPECT_FALSE(snapshot_state(agent.store).link);
    EXPECT_FALSE(harness.secrets().secret());
    const auto shared = agent.shared.lock();
    EXPECT_FALSE(shared->cached_secret);
    EXPECT_FALSE(shared->connected);
  }

  testing::AgentHarness harness;
  tools::StandInCloud cloud;
  std::string base_url;
};

TEST_F(PairingTest, StartRecordsTheWaitingLinkAndTheSecret) {
  AgentPtr agent = harness.make_agent(config());
  {
    const auto shared = agent->shared.lock();
    shared->refusal_message = "Refused before.";
    shared->note = "A note.";
  }
  testing::LogCapture log;
  const std::uint64_t before = unix_now();
  const Link link = start_waiting(agent);
  const std::uint64_t after = unix_now();

  ASSERT_EQ(cloud.links().size(), 1u);
  const tools::LinkInfo remote = cloud.links().at(0);
  EXPECT_EQ(link.id, remote.id);
  EXPECT_EQ(link.cloud_url, base_url);
  EXPECT_EQ(link.name, "Desk agent");
  EXPECT_EQ(link.code, remote.code);
  EXPECT_FALSE(link.agent);
  ASSERT_TRUE(link.expires_at);
  EXPECT_GE(*link.expires_at, before + 600);
  EXPECT_LE(*link.expires_at, after + 600);

  const std::optional<std::string> secret = harness.secrets().secret();
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->size(), 43u);
  EXPECT_EQ(remote.pairing_request, (Json{{"kind", "orvanta-windows"},
                                          {"name", "Desk agent"},
                                          {"secret_hash", sha256_hex(*secret)},
                                          {"browser", "Test PC"},
                                          {"extension_version", "0.2.0"}}));
  const tools::RequestRecord request = cloud.requests().at(0);
  EXPECT_EQ(request.target, "/api/v1/agent-links/start");
  EXPECT_FALSE(request.has_header("Authorization"));
  EXPECT_FALSE(request.has_header("User-Agent"));
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  {
    const auto shared = agent->shared.lock();
    EXPECT_EQ(shared->cached_secret, secret);
    EXPECT_FALSE(shared->refusal_message);
    EXPECT_FALSE(shared->note);
    EXPECT_TRUE(shared->connected);
  }
  ASSERT_EQ(log.events("pairing_started").size(), 1u);
  EXPECT_NE(log.events("pairing_started")[0].find("INFO agent_core::agent: pairing_started link=\"" +
                                                  link.id + "\""),
            std::string::npos);
  EXPECT_TRUE(testing::wake_fired(*agent));

  // The link keeps its own address: an Agent started later with another override polls it there.
  agent.reset();
  AgentConfig moved = config();
  moved.cloud_url_override = "https://elsewhere.example";
  AgentPtr later = harness.make_agent(moved);
  const Link kept = snapshot_state(later->store).link.value();
  const PollAnswer answer =
      harness.run(poll_link(later->client, kept, *secret, Json::object(), 0, std::chrono::seconds(5)));
  EXPECT_TRUE(answer.is<PollAnswer::Pending>());
}

TEST_F(PairingTest, AnExistingLinkIsNotReplaced) {
  AgentPtr agent = make_agent();
  const Link first = start_waiting(agent);
  const Status<> again = start(agent);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "This PC is already paired, or waiting for its code.");
  EXPECT_EQ(cloud.request_count(Endpoint::start), 1u);

  update_state(agent->store, [](State& state) { state.link->agent = AgentName{"desk", "Desk"}; });
  const Status<> paired = start(agent);
  ASSERT_FALSE(paired);
  EXPECT_EQ(paired.error(), "This PC is already paired, or waiting for its code.");
  EXPECT_EQ(cloud.request_count(Endpoint::start), 1u);
  EXPECT_EQ(snapshot_state(agent->store).link->id, first.id);
}

TEST_F(PairingTest, ABadNameIsRefusedWithoutTheLock) {
  AgentPtr agent = make_agent();
  // The pairing lock is held elsewhere: a refused name must still come back at once.
  async::AsyncLock::Guard held = harness.run(agent->pairing_lock.lock());
  for (const std::string& name : std::vector<std::string>{"", "  ", std::string(61, 'n'), "a\nb", "a\tb"}) {
    const Status<> started = start(agent, name);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), kNameSentence);
  }
  EXPECT_EQ(cloud.request_count(Endpoint::start), 0u);
}

TEST_F(PairingTest, CloudRefusalsRecordNothing) {
  Fault slow = tools::fault_of(Fault::Kind::delay);
  slow.delay = std::chrono::seconds(3);
  Fault huge = tools::fault_of(Fault::Kind::oversized_body);
  huge.size = kSmallAnswerMaxBody + 1;
  const std::vector<std::pair<Fault, std::string>> cases = {
      {tools::status_fault(403, R"({"detail":" This plan has no room for another agent. "})"),
       " This plan has no room for another agent. "},
      {tools::status_fault(403, R"({"detail":""})"), "Orvanta Cloud answered 403."},
      {tools::status_fault(500, "oops"), "Orvanta Cloud answered 500."},
      {tools::status_fault(302, ""), "Orvanta Cloud answered 302."},
      {tools::status_fault(200, R"({"id":"L.1","code":"abcd"})"), kUnreadable},
      {tools::status_fault(201, R"({"id":"L1","code":"abcdefghijklmnopq"})"), kUnreadable},
      {tools::status_fault(200, R"({"id":"L1","code":12345678})"), kUnreadable},
      {tools::fault_of(Fault::Kind::broken_body), kUnreachable},
      {huge, kUnreachable},
      {slow, "Orvanta Cloud did not answer in time."},
  };
  AgentConfig settings = config();
  settings.request_timeout = std::chrono::milliseconds(500);
  AgentPtr agent = harness.make_agent(settings);
  for (const auto& [fault, sentence] : cases) {
    cloud.inject_fault(Endpoint::start, fault);
    const Status<> started = start(agent);
    ASSERT_FALSE(started) << sentence;
    EXPECT_EQ(started.error(), sentence);
    expect_nothing_recorded(*agent);
  }
}

TEST_F(PairingTest, ADroppedConnectionRecordsNothing) {
  AgentPtr agent = make_agent();
  // Twice: a connection kept from an earlier request may be tried once more on a new one.
  cloud.inject_fault(Endpoint::start, tools::fault_of(Fault::Kind::drop), 2);
  const Status<> started = start(agent);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), kUnreachable);
  expect_nothing_recorded(*agent);
}

TEST_F(PairingTest, AnUnreachableCloudRecordsNothing) {
  AgentConfig settings = config();
  settings.cloud_url_override = testing::unused_local_url();
  AgentPtr agent = harness.make_agent(settings);
  const Status<> started = start(agent);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), kUnreachable);
  expect_nothing_recorded(*agent);
}

TEST_F(PairingTest, ASecretThatCannotBeStoredRecordsNothing) {
  AgentPtr agent = make_agent();
  {
    const auto shared = agent->shared.lock();
    shared->refusal_message = "Refused before.";
  }
  harness.secrets().fail_next("The keyring is locked.");
  const Status<> started = start(agent);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "The keyring is locked.");
  expect_nothing_recorded(*agent);
  const auto shared = agent->shared.lock();
  EXPECT_EQ(shared->refusal_message, "Refused before.");
}

TEST_F(PairingTest, AHugeLifetimeSaturatesTheExpiry) {
  cloud.inject_fault(
      Endpoint::start,
      tools::status_fault(200, R"({"id":"L1","code":"abcd","expires_in":18446744073709551615})"));
  AgentPtr agent = make_agent();
  const Link link = start_waiting(agent);
  EXPECT_EQ(link.expires_at, std::numeric_limits<std::uint64_t>::max());
  update_state(agent->store, [](State& state) { forget_link(state); });
  cloud.inject_fault(Endpoint::start,
                     tools::status_fault(200, R"({"id":"L2","code":"abcd","expires_in":0})"));
  const std::uint64_t before = unix_now();
  const Link now_link = start_waiting(agent);
  EXPECT_GE(now_link.expires_at.value(), before);
  EXPECT_LE(now_link.expires_at.value(), unix_now());
}

TEST_F(PairingTest, LoopbackIsNeverSentThroughAProxy) {
  // A proxy on a port where nothing listens: a request sent through it could not get through.
  const std::string dead_url = testing::unused_local_url();
  for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
    testing::set_environment(name, dead_url);
  AgentPtr agent = make_agent();
  const Status<> started = start(agent);
  for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
    testing::unset_environment(name);
  EXPECT_TRUE(started) << (started ? "" : started.error());
  EXPECT_EQ(cloud.request_count(Endpoint::start), 1u);
}

TEST_F(PairingTest, CancelEndsAWaitingPairingOnBothSides) {
  AgentPtr agent = make_agent();
  const Link link = start_waiting(agent);
  {
    const auto shared = agent->shared.lock();
    shared->note = "A note.";
  }
  (void)testing::wake_fired(*agent);  // take the permit of the start
  harness.run(cancel_pairing(agent));

  EXPECT_FALSE(snapshot_state(agent->store).link);
  EXPECT_FALSE(harness.secrets().secret());
  EXPECT_EQ(cloud.links().at(0).state, "ended");
  const tools::RequestRecord end = cloud.requests().back();
  EXPECT_EQ(end.method, "DELETE");
  EXPECT_EQ(end.target, "/api/v1/agent-links/" + link.id);
  {
    const auto shared = agent->shared.lock();
    EXPECT_FALSE(shared->note);
    EXPECT_FALSE(shared->cached_secret);
  }
  EXPECT_TRUE(testing::wake_fired(*agent));
}

TEST_F(PairingTest, CancelLeavesAPairedLinkAndClearsTheMessages) {
  AgentPtr agent = make_agent();
  start_waiting(agent);
  update_state(agent->store, [](State& state) { state.link->agent = AgentName{"desk", "Desk"}; });
  {
    const auto shared = agent->shared.lock();
    shared->note = "A note.";
    shared->refusal_message = "Refused.";
  }
  harness.run(cancel_pairing(agent));
  EXPECT_TRUE(snapshot_state(agent->store).link);
  EXPECT_TRUE(harness.secrets().secret());
  EXPECT_EQ(cloud.request_count(Endpoint::end), 0u);
  const auto shared = agent->shared.lock();
  EXPECT_FALSE(shared->note);
  EXPECT_FALSE(shared->refusal_message);
}

TEST_F(PairingTest, CancelAfterARefusalReturnsToUnpaired) {
  AgentPtr agent = make_agent();
  {
    const auto shared = agent->shared.lock();
    shared->refusal_message = "Refused.";
  }
  harness.run(cancel_pairing(agent));
  EXPECT_EQ(cloud.requests().size(), 0u);
  const auto shared = agent->shared.lock();
  EXPECT_FALSE(shared->refusal_message);
}

TEST_F(PairingTest, UnpairTellsTheCloudOrLeavesANote) {
  const std::string kNotTold =
      "Orvanta Cloud could not be told. Unpair this PC in Orvanta too, under Devices.";
  struct Case {
    std::optional<Fault> fault;
    bool remove_secret;
    bool told;
  };
  const std::vector<Case> cases = {
      {std::nullopt, false, true},
      {tools::status_fault(204, ""), false, true},
      {tools::status_fault(404, ""), false, true},
      {tools::status_fault(401, ""), false, true},
      {tools::status_fault(500, R"({"detail":"No."})"), false, false},
      {tools::status_fault(302, ""), false, false},
      {std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    AgentPtr agent = make_agent();
    start_waiting(agent);
    if (c.fault) cloud.inject_fault(Endpoint::end, *c.fault);
    if (c.remove_secret) {
      ASSERT_TRUE(harness.secrets().delete_secret());
      const auto shared = agent->shared.lock();
      shared->cached_secret.reset();
    }
    const std::size_t ends_before = cloud.request_count(Endpoint::end);
    {
      const auto shared = agent->shared.lock();
      shared->refusal_message = "kept";
    }
    testing::LogCapture log;
    harness.run(unpair(agent));

    EXPECT_FALSE(snapshot_state(agent->store).link);
    EXPECT_FALSE(harness.secrets().secret());
    EXPECT_EQ(cloud.request_count(Endpoint::end), ends_before + (c.remove_secret ? 0 : 1));
    const std::vector<std::string> events = log.events("unpaired_here");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(c.told ? "told=true" : "told=false"), std::string::npos) << events[0];
    const auto shared = agent->shared.lock();
    EXPECT_EQ(shared->note, c.told ? std::nullopt : std::optional<std::string>(kNotTold));
    EXPECT_EQ(shared->refusal_message, "kept");
  }
}

TEST_F(PairingTest, UnpairWithoutALinkDoesNothing) {
  AgentPtr agent = make_agent();
  testing::LogCapture log;
  harness.run(unpair(agent));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(cloud.requests().size(), 0u);
  EXPECT_FALSE(testing::wake_fired(*agent, std::chrono::milliseconds(50)));
}

TEST_F(PairingTest, UnpairOfAnUnreachableCloudStillForgets) {
  AgentPtr agent = make_agent();
  start_waiting(agent);
  const std::string nowhere = testing::unused_local_url();
  update_state(agent->store, [&](State& state) { state.link->cloud_url = nowhere; });
  harness.run(unpair(agent));
  EXPECT_FALSE(snapshot_state(agent->store).link);
  const auto shared = agent->shared.lock();
  EXPECT_EQ(shared->note, "Orvanta Cloud could not be told. Unpair this PC in Orvanta too, under Devices.");
}

}  // namespace
}  // namespace orvanta::agent
