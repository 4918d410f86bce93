/*
 * Pins the rules by which a cloud address is accepted, normalised and chosen. One table feeds
 * strings to check_cloud_url, which gives back a normalised address or one of two refusals;
 * another covers the yes-or-no is_secure_cloud_address, which is looser about queries. The
 * resolution tests pass an override and a saved address to resolve_cloud_url and read its refusals
 * back through a LogCapture. The last test goes through an agent, whose config holds the override
 * and whose store holds the saved address.
 */
#include "agent/cloud_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "agent/agent.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::snapshot_state;
using state::State;
using state::update_state;

namespace {

// Expected when scheme and host rules are met but the text holds a query, a fragment, a space, a
// control character or a byte that is not valid UTF-8.
const std::string kNotAnAddress = "That is not an address.";
// Expected for a wrong or absent scheme, an empty host, a user part before the host, and plain
// http to a host that is not local. Both refusals are compared whole, so a change of wording must
// be made here too.
const std::string kMustBeHttps =
    "The address must start with https:// (plain http:// only for this computer, like "
    "http://localhost:8000).";

struct CheckCase {
  std::string given;
  std::string expected;  // the normalised address, or the refusal
  bool accepted;
};

TEST(CheckCloudUrl, NormalisesOrRefuses) {
  const std::vector<CheckCase> cases = {
      {"https://cloud.example", "https://cloud.example", true},
      {"  https://cloud.example///  ", "https://cloud.example", true},
      {"https://cloud.example/base/path", "https://cloud.example/base/path", true},
      {"HTTPS://Cloud.Example", "HTTPS://Cloud.Example", true},
      {"http://localhost:8000", "http://localhost:8000", true},
      {"HTTP://LOCALHOST:8000", "HTTP://LOCALHOST:8000", true},
      {"http://127.0.0.1", "http://127.0.0.1", true},
      {"http://[::1]:9000/", "http://[::1]:9000", true},
      {"\u3000https://cloud.example\u00a0", "https://cloud.example", true},
      {"https://", kMustBeHttps, false},
      {"https:///path", kMustBeHttps, false},
      {"https://user@cloud.example", kMustBeHttps, false},
      {"http://127.0.0.2", kMustBeHttps, false},
      {"http://::1", kMustBeHttps, false},
      {"http://localhost.evil.example", kMustBeHttps, false},
      {"http://localhostx:80", kMustBeHttps, false},
      {"http://cloud.example", kMustBeHttps, false},
      {"ftp://cloud.example", kMustBeHttps, false},
      {"cloud.example", kMustBeHttps, false},
      {"https://cloud.example/?x=1", kNotAnAddress, false},
      {"https://cloud.example#top", kNotAnAddress, false},
      {"https://cloud example", kNotAnAddress, false},
      {"https://cloud.example/a\tb", kNotAnAddress, false},
      {"https://cloud.example/\x7f", kNotAnAddress, false},
      {"https://cloud.example/\xC2\x85/x", kNotAnAddress, false},
      {"https://cloud.example/\xFF", kNotAnAddress, false},
  };
  for (const CheckCase& c : cases) {
    const Result<std::string> checked = check_cloud_url(c.given);
    // A wrong verdict ends the test here, so the rows after it are not tried.
    ASSERT_EQ(checked.ok(), c.accepted) << c.given;
    EXPECT_EQ(checked ? *checked : checked.error(), c.expected) << c.given;
  }
}

TEST(IsSecureCloudAddress, FollowsTheSchemeAndHostRules) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://x", true},
      {" https://x ", true},
      {"https://x?y", true},
      {"https://?y", false},
      {"https://a@b", false},
      {"http://localhost", true},
      {"http://LocalHost:1", true},
      {"http://[::1]", true},
      {"http://[::1", true},  // no closing bracket: the host runs to the end
      {"http://[::2]:80", false},
      {"http://localhost@evil", false},
      {"http://", false},
      {"https:/x", false},
      {"", false},
  };
  for (const auto& [given, secure] : cases) EXPECT_EQ(is_secure_cloud_address(given), secure) << given;
}

TEST(Source, HasAJsonWordAndALogWord) {
  EXPECT_EQ(source_json_name(Source::Default), "default");
  EXPECT_EQ(source_json_name(Source::Saved), "saved");
  EXPECT_EQ(source_json_name(Source::Env), "env");
  // The capitalised words are what the resolution tests look for after "source=" in the log, so
  // the two must change together.
  EXPECT_EQ(source_log_name(Source::Default), "Default");
  EXPECT_EQ(source_log_name(Source::Saved), "Saved");
  EXPECT_EQ(source_log_name(Source::Env), "Env");
}

struct ResolveCase {
  // A blank override counts as none: the saved address is used and nothing is logged.
  std::optional<std::string> override_url;
  std::optional<std::string> saved_url;
  std::string url;
  Source source;
  std::vector<std::string> refused;  // the `source` fields logged, in order
};

TEST(ResolveCloudUrl, TakesTheFirstAcceptedCandidate) {
  const std::string kDefault(kDefaultCloudUrl);
  const std::vector<ResolveCase> cases = {
      {std::nullopt, std::nullopt, kDefault, Source::Default, {}},
      {"https://env.example/", "https://saved.example", "https://env.example", Source::Env, {}},
      {"https://env.example", "http://saved.example", "https://env.example", Source::Env, {}},
      {"   ", "https://saved.example", "https://saved.example", Source::Saved, {}},
      {"", std::nullopt, kDefault, Source::Default, {}},
      {"http://env.example", "https://saved.example", "https://saved.example", Source::Saved, {"Env"}},
      {"https://", std::nullopt, kDefault, Source::Default, {"Env"}},
      {"http://env.example", "https://saved.example?x", kDefault, Source::Default, {"Env", "Saved"}},
      {std::nullopt, " http://localhost:8000/ ", "http://localhost:8000", Source::Saved, {}},
  };
  for (const ResolveCase& c : cases) {
    // A new capture for each row keeps refusals of earlier rows out of the counts.
    testing::LogCapture log;
    const CloudAddress resolved = resolve_cloud_url(c.override_url, c.saved_url);
    EXPECT_EQ(resolved.url, c.url);
    EXPECT_EQ(resolved.source, c.source) << c.url;
    const std::vector<std::string> events = log.events("cloud_url_refused_insecure");
    // Must stop on a mismatch, as the loop below uses the same index for both lists.
    ASSERT_EQ(events.size(), c.refused.size()) << c.url;
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_NE(events[i].find(" WARN agent_core::cloud: cloud_url_refused_insecure source=" + c.refused[i]),
                std::string::npos)
          << events[i];
    }
    // Counts all lines, not just refusals, so any other message from the resolution fails the row.
    EXPECT_EQ(log.lines().size(), c.refused.size());
  }
}

TEST(ResolveCloudUrl, LogsARefusedOverrideAtEveryResolution) {
  testing::LogCapture log;
  // A refusal is not remembered between calls: three resolutions give three warnings.
  for (int i = 0; i < 3; ++i) resolve_cloud_url(std::string("http://env.example"), std::nullopt);
  EXPECT_EQ(log.events("cloud_url_refused_insecure").size(), 3u);
}

TEST(CurrentCloudUrl, ReadsTheOverrideAndTheSavedAddressAfresh) {
  testing::AgentHarness harness;
  AgentConfig config = harness.config();
  AgentPtr plain = harness.make_agent(config);
  EXPECT_EQ(current_cloud_url(*plain).source, Source::Default);

  // Written to the store directly, with its trailing slash, so the normalised address below can
  // only come from the reading side.
  update_state(plain->store, [](State& state) { state.cloud_url = "https://saved.example/"; });
  const CloudAddress saved = current_cloud_url(*plain);
  EXPECT_EQ(saved.url, "https://saved.example");
  EXPECT_EQ(saved.source, Source::Saved);
  // The first agent is let go before another is made from the same harness. The last check finds
  // the address saved through it in the second agent's store, so the state outlives the agent.
  plain.reset();

  config.cloud_url_override = "https://env.example";
  AgentPtr overridden = harness.make_agent(config);
  const CloudAddress env = current_cloud_url(*overridden);
  EXPECT_EQ(env.url, "https://env.example");
  EXPECT_EQ(env.source, Source::Env);
  EXPECT_EQ(snapshot_state(overridden->store).cloud_url, "https://saved.example/");  // never rewritten
}

}  // namespace
}  // namespace orvanta::agent
