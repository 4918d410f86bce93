// The status of a cloud answer decides what the agent does; its body is read only where the
// status calls for it, and a body that breaks off, is slow, is too large or is not JSON changes
// only that reading. One table: the long poll, the result post and ending the link, each against
// every answer status and body fault, with the outcome, the sentence and the requests it took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/cloud_api.hpp"
#include "agent/pairing.hpp"
#include "agent/results.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::Link;
using state::snapshot_state;

namespace {

using json::Json;
using namespace std::chrono_literals;
using tools::Endpoint;
using tools::Fault;
using Shape = Fault::Shape;

constexpr auto kTimeout = 1500ms;  // each request's own time-out here; a slow body takes far longer
const std::string kDown = "Down for a moment.";
const std::string kNotTold = "Orvanta Cloud could not be told. Unpair this PC in Orvanta too, under Devices.";

std::string answered(int status) { return "Orvanta Cloud answered " + std::to_string(status) + "."; }

const char* shape_name(Shape shape) {
  switch (shape) {
    case Shape::whole: return "whole";
    case Shape::breaks_off: return "breaks off";
    case Shape::slow: return "slow";
    case Shape::oversized: return "oversized";
    case Shape::not_json: return "not JSON";
  }
  return "?";
}

struct Row {
  Endpoint endpoint;
  int status;
  Shape shape;
  std::string
      outcome;  // poll: paired, failed, unpaired, expired; result: delivered, given up; end: told, not told
  std::string sentence;  // poll: the failure's; result: each warning's; end: the note left for the window
  std::size_t attempts;  // requests the cloud received
};

// clang-format off
const std::vector<Row> kRows = {
    // The long poll: 401 and 410 whatever the body; 200 by its body; others by their detail.
    {Endpoint::poll, 200, Shape::whole,      "paired",   "",                      1},
    {Endpoint::poll, 200, Shape::breaks_off, "failed",   std::string(kCloudUnreachable), 1},
    {Endpoint::poll, 200, Shape::slow,       "failed",   std::string(kCloudTimedOut),    1},
    {Endpoint::poll, 200, Shape::oversized,  "failed",   std::string(kCloudUnreachable), 1},
    {Endpoint::poll, 200, Shape::not_json,   "failed",   std::string(kCloudUnreachable), 1},
    {Endpoint::poll, 204, Shape::whole,      "failed",   answered(204),           1},
    {Endpoint::poll, 204, Shape::breaks_off, "failed",   answered(204),           1},
    {Endpoint::poll, 204, Shape::slow,       "failed",   answered(204),           1},
    {Endpoint::poll, 204, Shape::oversized,  "failed",   answered(204),           1},
    {Endpoint::poll, 204, Shape::not_json,   "failed",   answered(204),           1},
    {Endpoint::poll, 401, Shape::whole,      "unpaired", "",                      1},
    {Endpoint::poll, 401, Shape::breaks_off, "unpaired", "",                      1},
    {Endpoint::poll, 401, Shape::slow,       "unpaired", "",                      1},
    {Endpoint::poll, 401, Shape::oversized,  "unpaired", "",                      1},
    {Endpoint::poll, 401, Shape::not_json,   "unpaired", "",                      1},
    {Endpoint::poll, 404, Shape::whole,      "failed",   kDown,                   1},
    {Endpoint::poll, 404, Shape::breaks_off, "failed",   answered(404),           1},
    {Endpoint::poll, 404, Shape::slow,       "failed",   answered(404),           1},
    {Endpoint::poll, 404, Shape::oversized,  "failed",   answered(404),           1},
    {Endpoint::poll, 404, Shape::not_json,   "failed",   answered(404),           1},
    {Endpoint::poll, 410, Shape::whole,      "expired",  "",                      1},
    {Endpoint::poll, 410, Shape::breaks_off, "expired",  "",                      1},
    {Endpoint::poll, 410, Shape::slow,       "expired",  "",                      1},
    {Endpoint::poll, 410, Shape::oversized,  "expired",  "",                      1},
    {Endpoint::poll, 410, Shape::not_json,   "expired",  "",                      1},
    {Endpoint::poll, 500, Shape::whole,      "failed",   kDown,                   1},
    {Endpoint::poll, 500, Shape::breaks_off, "failed",   answered(500),           1},
    {Endpoint::poll, 500, Shape::slow,       "failed",   answered(500),           1},
    {Endpoint::poll, 500, Shape::oversized,  "failed",   answered(500),           1},
    {Endpoint::poll, 500, Shape::not_json,   "failed",   answered(500),           1},
    // The result post: 200 to 299 and 404 are delivered, the body unread; others are tried thrice.
    {Endpoint::result, 200, Shape::whole,      "delivered", "",            1},
    {Endpoint::result, 200, Shape::breaks_off, "delivered", "",            1},
    {Endpoint::result, 200, Shape::slow,       "delivered", "",            1},
    {Endpoint::result, 200, Shape::oversized,  "delivered", "",            1},
    {Endpoint::result, 200, Shape::not_json,   "delivered", "",            1},
    {Endpoint::result, 204, Shape::whole,      "delivered", "",            1},
    {Endpoint::result, 204, Shape::breaks_off, "delivered", "",            1},
    {Endpoint::result, 204, Shape::slow,       "delivered", "",            1},
    {Endpoint::result, 204, Shape::oversized,  "delivered", "",            1},
    {Endpoint::result, 204, Shape::not_json,   "delivered", "",            1},
    {Endpoint::result, 401, Shape::whole,      "given up",  kDown,         3},
    {Endpoint::result, 401, Shape::breaks_off, "given up",  answered(401), 3},
    {Endpoint::result, 401, Shape::slow,       "given up",  answered(401), 3},
    {Endpoint::result, 401, Shape::oversized,  "given up",  answered(401), 3},
    {Endpoint::result, 401, Shape::not_json,   "given up",  answered(401), 3},
    {Endpoint::result, 404, Shape::whole,      "delivered", "",            1},
    {Endpoint::result, 404, Shape::breaks_off, "delivered", "",            1},
    {Endpoint::result, 404, Shape::slow,       "delivered", "",            1},
    {Endpoint::result, 404, Shape::oversized,  "delivered", "",            1},
    {Endpoint::result, 404, Shape::not_json,   "delivered", "",            1},
    {Endpoint::result, 410, Shape::whole,      "given up",  kDown,         3},
    {Endpoint::result, 410, Shape::breaks_off, "given up",  answered(410), 3},
    {Endpoint::result, 410, Shape::slow,       "given up",  answered(410), 3},
    {Endpoint::result, 410, Shape::oversized,  "given up",  answered(410), 3},
    {Endpoint::result, 410, Shape::not_json,   "given up",  answered(410), 3},
    {Endpoint::result, 500, Shape::whole,      "given up",  kDown,         3},
    {Endpoint::result, 500, Shape::breaks_off, "given up",  answered(500), 3},
    {Endpoint::result, 500, Shape::slow,       "given up",  answered(500), 3},
    {Endpoint::result, 500, Shape::oversized,  "given up",  answered(500), 3},
    {Endpoint::result, 500, Shape::not_json,   "given up",  answered(500), 3},
    // Ending the link (unpair): 200 to 299, 401 and 404 tell the cloud, the body unread.
    {Endpoint::end, 200, Shape::whole,      "told",     "",       1},
    {Endpoint::end, 200, Shape::breaks_off, "told",     "",       1},
    {Endpoint::end, 200, Shape::slow,       "told",     "",       1},
    {Endpoint::end, 200, Shape::oversized,  "told",     "",       1},
    {Endpoint::end, 200, Shape::not_json,   "told",     "",       1},
    {Endpoint::end, 204, Shape::whole,      "told",     "",       1},
    {Endpoint::end, 204, Shape::breaks_off, "told",     "",       1},
    {Endpoint::end, 204, Shape::slow,       "told",     "",       1},
    {Endpoint::end, 204, Shape::oversized,  "told",     "",       1},
    {Endpoint::end, 204, Shape::not_json,   "told",     "",       1},
    {Endpoint::end, 401, Shape::whole,      "told",     "",       1},
    {Endpoint::end, 401, Shape::breaks_off, "told",     "",       1},
    {Endpoint::end, 401, Shape::slow,       "told",     "",       1},
    {Endpoint::end, 401, Shape::oversized,  "told",     "",       1},
    {Endpoint::end, 401, Shape::not_json,   "told",     "",       1},
    {Endpoint::end, 404, Shape::whole,      "told",     "",       1},
    {Endpoint::end, 404, Shape::breaks_off, "told",     "",       1},
    {Endpoint::end, 404, Shape::slow,       "told",     "",       1},
    {Endpoint::end, 404, Shape::oversized,  "told",     "",       1},
    {Endpoint::end, 404, Shape::not_json,   "told",     "",       1},
    {Endpoint::end, 410, Shape::whole,      "not told", kNotTold, 1},
    {Endpoint::end, 410, Shape::breaks_off, "not told", kNotTold, 1},
    {Endpoint::end, 410, Shape::slow,       "not told", kNotTold, 1},
    {Endpoint::end, 410, Shape::oversized,  "not told", kNotTold, 1},
    {Endpoint::end, 410, Shape::not_json,   "not told", kNotTold, 1},
    {Endpoint::end, 500, Shape::whole,      "not told", kNotTold, 1},
    {Endpoint::end, 500, Shape::breaks_off, "not told", kNotTold, 1},
    {Endpoint::end, 500, Shape::slow,       "not told", kNotTold, 1},
    {Endpoint::end, 500, Shape::oversized,  "not told", kNotTold, 1},
    {Endpoint::end, 500, Shape::not_json,   "not told", kNotTold, 1},
};
// clang-format on

class AnswerStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AgentConfig settings = h.config();
    settings.request_timeout = kTimeout;
    agent = h.make_agent(settings);
  }

  // The fault that the row's requests get: its status, with a body of the row's shape.
  static Fault fault_of(const Row& row) {
    Fault fault = tools::status_fault(row.status, row.endpoint == Endpoint::poll && row.status == 200
                                                      ? R"({"state":"paired","agent":{"name":"desk"}})"
                                                      : Json{{"detail", kDown}}.dump());
    fault.shape = row.shape;
    fault.delay = 20s;  // a slow body comes long after every time-out here (stopping cuts it short)
    fault.size = (row.endpoint == Endpoint::poll ? kPollAnswerMaxBody : kSmallAnswerMaxBody) + 1;
    return fault;
  }

  // The poll's outcome and its failure's sentence.
  std::pair<std::string, std::string> poll(const Link& link, const std::string& secret) {
    const PollAnswer answer =
        h.harness.run(poll_link(agent->client, link, secret, Json::object(), 0, kTimeout));
    if (const auto* failed = answer.get<PollAnswer::Failed>()) return {"failed", failed->message};
    if (answer.is<PollAnswer::Unpaired>()) return {"unpaired", ""};
    if (answer.is<PollAnswer::Expired>()) return {"expired", ""};
    if (answer.is<PollAnswer::Paired>()) return {"paired", ""};
    return {"other", ""};
  }

  // The post's outcome and the sentence of its warnings (which must all be the same).
  std::pair<std::string, std::string> post(const Link& link, const std::string& secret,
                                           const std::string& call) {
    testing::LogCapture log;
    h.harness.run(post_result(*agent, link, secret, call, result_body(Json{{"pong", true}})));
    const std::vector<std::string> warnings = log.events("result_not_sent");
    if (warnings.empty()) return {"delivered", ""};
    std::string sentence;
    for (const std::string& warning : warnings) {
      const std::size_t at = warning.find(" error=");
      const std::string error = at == std::string::npos ? std::string("?") : warning.substr(at + 7);
      if (!sentence.empty() && error != sentence) return {"mixed", sentence + " | " + error};
      sentence = error;
    }
    return {warnings.size() == kResultAttempts ? "given up" : "?", sentence};
  }

  // Unpairs: whether the cloud was told, and the note left for the window.
  std::pair<std::string, std::string> end() {
    testing::LogCapture log;
    h.harness.run(unpair(agent));
    const std::vector<std::string> ended = log.events("unpaired_here");
    const auto shared = agent->shared.lock();
    const std::string note = shared->note.value_or("");
    if (ended.size() != 1) return {"?", note};
    return {ended[0].find("told=true") != std::string::npos ? "told" : "not told", note};
  }

  testing::LinkHarness h;
  AgentPtr agent;
};

TEST_F(AnswerStatusTest, TheStatusDecidesAndTheBodyOnlyWhereItIsRead) {
  std::size_t row_number = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(tools::endpoint_name(row.endpoint)) + " " + std::to_string(row.status) + " " +
                 shape_name(row.shape));
    // Every row has a link of its own at the cloud; the faulted requests leave it as it is.
    if (snapshot_state(agent->store).link) h.harness.run(unpair(agent));
    const Link link = h.pair(agent);
    const std::string secret = h.harness.secrets().secret().value();
    const std::size_t before = h.cloud.request_count(row.endpoint);
    h.cloud.inject_fault(row.endpoint, fault_of(row), static_cast<int>(kResultAttempts));

    std::pair<std::string, std::string> seen;
    switch (row.endpoint) {
      case Endpoint::poll: seen = poll(link, secret); break;
      case Endpoint::result: seen = post(link, secret, "call-" + std::to_string(++row_number)); break;
      default: seen = end(); break;
    }
    h.cloud.clear_faults();
    EXPECT_EQ(seen.first, row.outcome);
    EXPECT_EQ(seen.second, row.sentence);
    EXPECT_EQ(h.cloud.request_count(row.endpoint) - before, row.attempts);
  }
}

}  // namespace
}  // namespace orvanta::agent
