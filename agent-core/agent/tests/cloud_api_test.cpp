#include "agent/cloud_api.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "agent/tests/agent_test_support.hpp"
#include "base/digest.hpp"
#include "base/log.hpp"
#include "stand_in_cloud.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using state::Link;

namespace {

using json::Json;
using tools::Endpoint;
using tools::Fault;

// A PollAnswer as one line of text, so that tables can state what they expect.
std::string describe(const PollAnswer& answer) {
  // A missing lifetime prints as "-", which keeps it apart from a lifetime of 0.
  if (const auto* pending = answer.get<PollAnswer::Pending>()) {
    return "pending " + (pending->expires_in ? std::to_string(*pending->expires_in) : std::string("-"));
  }
  // The brackets make leading and trailing spaces of a message visible in a failed comparison.
  if (const auto* refused = answer.get<PollAnswer::Refused>()) return "refused [" + refused->message + "]";
  if (const auto* failed = answer.get<PollAnswer::Failed>()) return "failed [" + failed->message + "]";
  if (answer.is<PollAnswer::Unpaired>()) return "unpaired";
  if (answer.is<PollAnswer::Expired>()) return "expired";
  // Reached only after the five other kinds are ruled out, so the pointer is used without a check.
  // A new kind of answer needs its own branch above this line.
  const auto& paired = *answer.get<PollAnswer::Paired>();
  // Calls print as id:op:args, so a call with neither op nor args, such as c2, becomes "c2::null".
  std::string text = "paired [" + paired.agent.name + "|" + paired.agent.label + "] calls";
  for (const CloudCall& call : paired.calls)
    text += " " + call.id + ":" + call.op + ":" + json::compact(call.args);
  text += " cancelled";
  for (const std::string& id : paired.cancelled) text += " " + id;
  // Keeps an absent list, "-", apart from one that was sent empty, "[]".
  const auto list = [](const std::optional<std::vector<Json>>& offers) {
    return offers ? json::compact(Json(*offers)) : std::string("-");
  };
  text += " programs " + list(paired.programs) + " skills " + list(paired.skills);
  // Adds nothing when no call was over the limit, so the expected texts without "over" also state
  // that there were none.
  for (const std::string& id : paired.calls_over_limit) text += " over " + id;
  return text;
}

// For a body that is well-formed JSON but has no known state.
const std::string kUnreadable = "failed [Orvanta Cloud's answer could not be read.]";
// For a body that does not parse, and also for a connection that fails: the two are not told apart
// in the message.
const std::string kUnreachable = "failed [Orvanta Cloud could not be reached.]";
// What a paired answer yields when its optional fields are absent or of the wrong type; such
// fields are dropped and the answer still counts.
const std::string kEmptyPaired = "paired [|] calls cancelled programs - skills -";

// One status and raw body, with the describe text they must lead to.
struct DecodeCase {
  long status;
  std::string body;
  std::string expected;
};

TEST(DecodePollAnswer, ReadsEveryKindOfAnswer) {
  const std::string id64(64, 'a');
  // One character over the longest id allowed; the call that carries it must vanish from the
  // result, while the one with id64 stays.
  const std::string id65(65, 'a');
  // The status is judged first: 401 and 410 decide the outcome whatever the body says, only 200 is
  // read as a poll answer, and the others fail with the body's detail or, if that is blank or not
  // text, with the status number. Within a 200, a bad optional value is dropped alone. For
  // example, expires_in 18446744073709551615 is the largest unsigned 64-bit number and is kept,
  // while one more gives "pending -". Broken JSON, a repeated state key or 200 nested arrays lose
  // the whole answer.
  const std::vector<DecodeCase> cases = {
      {200, R"({"state":"pending","expires_in":600})", "pending 600"},
      {200, R"({"state":"pending"})", "pending -"},
      {200, R"({"state":"pending","expires_in":-5})", "pending -"},
      {200, R"({"state":"pending","expires_in":1.5})", "pending -"},
      {200, R"({"state":"pending","expires_in":"600"})", "pending -"},
      {200, R"({"state":"pending","expires_in":null})", "pending -"},
      {200, R"({"state":"pending","expires_in":18446744073709551615})", "pending 18446744073709551615"},
      {200, R"({"state":"pending","expires_in":18446744073709551616})", "pending -"},
      {200, R"({"state":"refused","message":"  That name is taken. "})", "refused [  That name is taken. ]"},
      {200, R"({"state":"refused","message":"   "})",
       "refused [Orvanta refused that name. Start again with another.]"},
      {200, R"({"state":"refused"})", "refused [Orvanta refused that name. Start again with another.]"},
      {200, R"({"state":"refused","message":7})",
       "refused [Orvanta refused that name. Start again with another.]"},
      {200, R"({"state":"paired"})", kEmptyPaired},
      {200, R"({"state":"paired","agent":"desk","calls":{},"cancelled":"c1","programs":{},"skills":3})",
       kEmptyPaired},
      {200, R"({"state":"paired","agent":{"name":"desk","label":5},"programs":[],"skills":[{"name":"s"}]})",
       R"(paired [desk|] calls cancelled programs [] skills [{"name":"s"}])"},
      {200,
       R"({"state":"paired","calls":[{"id":"c1","op":"ping","args":{"x":1}},{"id":"c2"},{"op":"ping"},7,)"
       R"({"id":""},{"id":")" +
           id65 + R"("},{"id":"a b"},{"id":"a/b"},{"id":"é"},{"id":3},{"id":")" + id64 +
           R"(","op":5,"args":null},{"id":"Z_-9","args":[1]}]})",
       "paired [|] calls c1:ping:{\"x\":1} c2::null " + id64 +
           "::null Z_-9::[1] cancelled programs - skills -"},
      {200, R"({"state":"paired","cancelled":["c1",2,null,"c2",{"id":"c3"},"c1"]})",
       "paired [|] calls cancelled c1 c2 c1 programs - skills -"},
      {200, R"({"state":"PAIRED"})", kUnreadable},
      {200, R"({"state":"unknown"})", kUnreadable},
      {200, R"({"state":7})", kUnreadable},
      {200, R"(["paired"])", kUnreadable},
      {200, "{}", kUnreadable},
      {200, "\"pending\"", kUnreadable},
      {200, "<html><body>Gateway</body></html>", kUnreachable},
      {200, "", kUnreachable},
      {200, R"({"state":"paired")", kUnreachable},
      {200, R"({"state":"paired","state":"pending"})", kUnreachable},
      {200, std::string(200, '[') + std::string(200, ']'), kUnreachable},
      {401, R"({"state":"paired"})", "unpaired"},
      {401, "", "unpaired"},
      {410, "<html>", "expired"},
      {204, "", "failed [Orvanta Cloud answered 204.]"},
      {302, "", "failed [Orvanta Cloud answered 302.]"},
      {302, R"({"detail":"Moved away."})", "failed [Moved away.]"},
      {201, R"({"state":"paired"})", "failed [Orvanta Cloud answered 201.]"},
      {500, R"({"detail":" Try later. "})", "failed [ Try later. ]"},
      {500, R"({"detail":""})", "failed [Orvanta Cloud answered 500.]"},
      {500, R"({"detail":" \t "})", "failed [Orvanta Cloud answered 500.]"},
      {500, R"({"detail":5})", "failed [Orvanta Cloud answered 500.]"},
      {500, R"(["detail"])", "failed [Orvanta Cloud answered 500.]"},
      {500, "Internal Server Error", "failed [Orvanta Cloud answered 500.]"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(describe(decode_poll_answer(c.status, c.body)), c.expected) << c.status << " " << c.body;
  }
}

TEST(DecodePollAnswer, TakesAtMostTheCallLimitAndKeepsOnlyTheIdsOfTheRest) {
  // Builds a paired answer with count valid calls, c0 upwards, followed by the extra ones, so that
  // the extras are the first to fall beyond the limit.
  const auto answer_with = [](std::size_t count, Json extra) {
    Json calls = Json::array();
    for (std::size_t i = 0; i < count; ++i)
      calls.push_back(Json{{"id", "c" + std::to_string(i)}, {"op", "ping"}, {"args", {{"n", i}}}});
    for (Json& call : extra) calls.push_back(std::move(call));
    return json::compact(Json{{"state", "paired"}, {"calls", calls}});
  };
  // Exactly at the limit every call is taken and none is reported as left over.
  const PollAnswer most = decode_poll_answer(200, answer_with(kMaxCallsPerAnswer, Json::array()));
  ASSERT_TRUE(most.is<PollAnswer::Paired>());
  EXPECT_EQ(most.get<PollAnswer::Paired>()->calls.size(), kMaxCallsPerAnswer);
  EXPECT_TRUE(most.get<PollAnswer::Paired>()->calls_over_limit.empty());

  // Beyond the limit only the ids of valid calls are kept, and their arguments are not read: a
  // repeated key there does not matter, where it does in a call that is taken.
  std::string over = answer_with(
      kMaxCallsPerAnswer,
      Json::array({Json{{"id", "late-1"}}, Json{{"id", "bad id"}}, Json::object(), Json{{"id", "late-2"}}}));
  // Written as text because a Json object holds each key once and could not carry the repeated k.
  const std::string repeated = R"({"id":"late-3","args":{"k":1,"k":2}})";
  // The text ends with the two characters "]}", so inserting before them puts this call last
  // inside the calls array.
  over.insert(over.size() - 2, "," + repeated);
  const PollAnswer answer = decode_poll_answer(200, over);
  ASSERT_TRUE(answer.is<PollAnswer::Paired>()) << describe(answer);
  const PollAnswer::Paired& paired = *answer.get<PollAnswer::Paired>();
  ASSERT_EQ(paired.calls.size(), kMaxCallsPerAnswer);
  // The calls are numbered from 0, so c999 as the last one shows that the first thousand were
  // taken, in order.
  EXPECT_EQ(paired.calls.back().id, "c999");
  EXPECT_EQ(json::compact(paired.calls.back().args), R"({"n":999})");
  // "bad id" and the object without an id are left out here as well: an id that fails the check is
  // not reported back, even over the limit.
  EXPECT_EQ(paired.calls_over_limit, (std::vector<std::string>{"late-1", "late-2", "late-3"}));

  // The same call, now the first in its answer, is read in full, and its repeated key costs the
  // whole answer.
  const std::string taken = R"({"state":"paired","calls":[)" + repeated + "]}";
  EXPECT_EQ(describe(decode_poll_answer(200, taken)), kUnreachable);
}

// What the reader skips costs nothing but a check that it is JSON within the depth limit.
TEST(DecodePollAnswer, ReadsOnlyWhatItKeeps) {
  // Five more programs than the 20 kept and ten more skills than the 50 kept. The first ones win,
  // so the last program left is p19.
  Json programs = Json::array();
  for (int i = 0; i < 25; ++i) programs.push_back(Json{{"name", "p" + std::to_string(i)}});
  Json skills = Json::array();
  // Bare numbers are enough, as the items of an offer list are not checked for their shape when
  // decoded.
  for (int i = 0; i < 60; ++i) skills.push_back(i);
  std::string text = json::compact(Json{{"state", "paired"}, {"programs", programs}, {"skills", skills}});
  const PollAnswer kept = decode_poll_answer(200, text);
  ASSERT_TRUE(kept.is<PollAnswer::Paired>());
  ASSERT_EQ(kept.get<PollAnswer::Paired>()->programs->size(), 20u);
  EXPECT_EQ(kept.get<PollAnswer::Paired>()->programs->back(), (Json{{"name", "p19"}}));
  EXPECT_EQ(kept.get<PollAnswer::Paired>()->skills->size(), 50u);

  // The deepest nesting that passes is 127 levels in all. Under "extra" the outer object takes
  // one, so 126 arrays fit and 127 do not.
  const std::string deep = std::string(126, '[') + std::string(126, ']');
  const std::string too_deep = std::string(127, '[') + std::string(127, ']');
  // Gives 100,001 calls without an id. None of them is valid, so they show up neither as calls nor
  // as ids over the limit.
  std::string many_objects = R"({"state":"paired","calls":[{})";
  for (int i = 0; i < 100000; ++i) many_objects += ",{}";
  many_objects += "]}";
  // For the args of a call, the outer object, the calls array and the call itself take three
  // levels, so 124 arrays make 127 and pass, and 125 fail. Repeated keys and a number as large as
  // 1e999 do no harm under names that are skipped, but a repeated key inside agent or a taken call
  // fails the answer. As expires_in, 1e999 merely counts as missing and -0 reads as 0.
  const std::vector<DecodeCase> cases = {
      {200, R"({"state":"paired","extra":)" + deep + "}", kEmptyPaired},
      {200, R"({"state":"paired","extra":)" + too_deep + "}", kUnreachable},
      {200,
       R"({"state":"paired","calls":[{"id":"c","args":)" + std::string(124, '[') + std::string(124, ']') +
           "}]}",
       "paired [|] calls c::" + std::string(124, '[') + std::string(124, ']') +
           " cancelled programs - skills -"},
      {200,
       R"({"state":"paired","calls":[{"id":"c","args":)" + std::string(125, '[') + std::string(125, ']') +
           "}]}",
       kUnreachable},
      {200, R"({"state":"paired","extra":1,"extra":{"a":1,"a":2},"n":1e999})", kEmptyPaired},
      {200, R"({"state":"paired","agent":{"name":"a","name":"b"}})", kUnreachable},
      {200, R"({"state":"paired","calls":[{"id":"a","id":"b"}]})", kUnreachable},
      {200, R"({"state":"pending","expires_in":1e999})", "pending -"},
      {200, R"({"state":"pending","expires_in":-0})", "pending 0"},
      {200, R"({"state":"paired"} x)", kUnreachable},
      {200, many_objects, kEmptyPaired},
  };
  for (const DecodeCase& c : cases) {
    // Only the start of the body is printed, since some of these run to hundreds of thousands of
    // characters.
    EXPECT_EQ(describe(decode_poll_answer(c.status, c.body)), c.expected) << c.body.substr(0, 80);
  }
}

TEST(ReadErrorDetail, GivesTheDetailOrNamesTheStatus) {
  EXPECT_EQ(read_error_detail(403, R"({"detail":"No more agents on this plan."})"),
            "No more agents on this plan.");
  EXPECT_EQ(read_error_detail(500, R"({"other":[{},{}],"detail":"Later."})"), "Later.");
  // A detail counts only if the whole body is acceptable. A repeated key, text after the object,
  // or nesting one level too deep elsewhere brings back the sentence with the status, even when a
  // good detail came first.
  EXPECT_EQ(read_error_detail(500, R"({"detail":"a","detail":"b"})"), "Orvanta Cloud answered 500.");
  EXPECT_EQ(read_error_detail(500, R"({"detail":"Later."} trailing)"), "Orvanta Cloud answered 500.");
  EXPECT_EQ(read_error_detail(
                500, R"({"detail":"Later.","deep":)" + std::string(127, '[') + std::string(127, ']') + "}"),
            "Orvanta Cloud answered 500.");
  // The overload for a whole response follows the same rules, and the spaces around a detail are
  // kept.
  EXPECT_EQ(read_error_detail(http::Response{403, R"({"detail":" spaced "})"}), " spaced ");
  EXPECT_EQ(read_error_detail(404, ""), "Orvanta Cloud answered 404.");
  EXPECT_EQ(read_error_detail(400, "{\"detail\":\"x\""), "Orvanta Cloud answered 400.");
  EXPECT_EQ(read_error_detail(503, R"({"error":"busy"})"), "Orvanta Cloud answered 503.");
}

TEST(CloudErrorText, SeparatesTimeOutsFromEverythingElse) {
  // The error's own text, "x" here, must not reach the message; only the kind decides.
  EXPECT_EQ(cloud_error_text(http::Error{http::Error::Kind::Timeout, "x"}),
            "Orvanta Cloud did not answer in time.");
  for (const auto kind :
       {http::Error::Kind::Unreachable, http::Error::Kind::TooLarge, http::Error::Kind::Refused}) {
    EXPECT_EQ(cloud_error_text(http::Error{kind, "x"}), "Orvanta Cloud could not be reached.");
  }
}

TEST(IsValidId, AcceptsOneToSixtyFourIdCharacters) {
  // Letters, digits, underscore and hyphen pass, from 1 to 64 of them. The last row gives its
  // length of 3 explicitly: without it the string would end at the zero byte and be the valid id
  // "a".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a", true},
      {std::string(64, 'Z'), true},
      {"link_01-AB", true},
      {"", false},
      {std::string(65, 'a'), false},
      {"a b", false},
      {"a/b", false},
      {"a.b", false},
      {"é", false},
      {"a\n", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(is_valid_id(id), valid) << id;
}

TEST(ExpiryTime, SaturatesInsteadOfOverflowing) {
  // The largest time that can be held, which stands for "as late as possible" when the sum does
  // not fit.
  constexpr std::uint64_t kLatest = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(expiry_time(1000, 600), 1600u);
  EXPECT_EQ(expiry_time(1000, 0), 1000u);
  // The largest lifetime that still fits, as 1000 + (max - 1000) is max itself. One second more
  // would wrap round to 0, a time long past, so the next line expects max again.
  EXPECT_EQ(expiry_time(1000, kLatest - 1000), kLatest);
  EXPECT_EQ(expiry_time(1000, kLatest - 999), kLatest);
  EXPECT_EQ(expiry_time(1'700'000'000, kLatest), kLatest);
}

TEST(CloudRequest, CarriesTheBearerAndTheJsonBody) {
  // With a secret and a body the request carries both headers and is marked sensitive. The second
  // request has neither, and must then have no headers at all.
  const http::Request with = cloud_request("POST", "https://c/x", std::string("s3"), Json{{"a", 1}},
                                           std::chrono::milliseconds(1234), 77);
  EXPECT_EQ(with.method, "POST");
  EXPECT_EQ(with.url, "https://c/x");
  EXPECT_EQ(with.headers,
            (http::Headers{{"Authorization", "Bearer s3"}, {"Content-Type", "application/json"}}));
  EXPECT_TRUE(with.sensitive);
  EXPECT_EQ(with.body, std::optional<std::string>(R"({"a":1})"));
  EXPECT_EQ(with.timeout, std::chrono::milliseconds(1234));
  EXPECT_EQ(with.max_body, 77u);

  const http::Request without = cloud_request("DELETE", "https://c/y", std::nullopt, std::nullopt,
                                              std::chrono::milliseconds(10), kSmallAnswerMaxBody);
  EXPECT_TRUE(without.headers.empty());
  EXPECT_FALSE(without.sensitive);
  EXPECT_FALSE(without.body);
  // The path is appended to the link's own address, so a base path such as /base is kept in front
  // of the API path.
  EXPECT_EQ(link_url(Link{"L1", "https://c/base", "n", std::nullopt, std::nullopt, std::nullopt}, "/poll"),
            "https://c/base/api/v1/agent-links/L1/poll");
}

// The long poll against the stand-in cloud on 127.0.0.1.
class PollLinkTest : public ::testing::Test {
 protected:
  // The cloud has to be up before start_link, which posts to base_url. If the assertion fails,
  // googletest does not run the test body.
  void SetUp() override {
    const std::optional<std::string> base = cloud.start();
    ASSERT_TRUE(base);
    base_url = *base;
    link = start_link();
  }

  // Starts a pairing at the cloud directly, for the secret kSecret.
  Link start_link() {
    // Only the SHA-256 hash of the secret goes out here. Later polls send the secret itself as the
    // bearer, so both must come from kSecret.
    const Json request{{"kind", "orvanta-windows"},
                       {"name", "Desk"},
                       {"secret_hash", sha256_hex(kSecret)},
                       {"browser", "Test PC"},
                       {"extension_version", "0.2.0"}};
    auto sent = run(client.send(cloud_request("POST", base_url + "/api/v1/agent-links/start", std::nullopt,
                                              request, std::chrono::seconds(5), kSmallAnswerMaxBody)));
    EXPECT_TRUE(sent);
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
    // a failed request has to leave here before its body is read.
    if (!sent) return {};
    const Json answer = Json::parse(sent->body);
    // The pairing code is kept because a test needs it to confirm the link at the cloud.
    return Link{answer["id"].get<std::string>(),   base_url,     "Desk",
                answer["code"].get<std::string>(), std::nullopt, std::nullopt};
  }

  // Runs a task on the fixture's runtime and gives back its result, so the test bodies can stay
  // ordinary functions.
  template <typename T>
  T run(async::Task<T> task) {
    return testing::run_task(runtime.executor(), std::move(task));
  }

  // Polls with a wait of 0, so that the cloud is not asked to hold the request open. Tests change
  // only the secret or the timeout.
  PollAnswer poll(std::string secret = kSecret, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return run(poll_link(client, link, std::move(secret), Json{{"paused", false}}, 0, timeout));
  }

  static constexpr const char* kSecret = "the-link-secret";
  // Members are destroyed in reverse order, so the runtime, declared first, outlives the client
  // and the cloud. Keep it at the top.
  async::Runtime runtime{2, 2};
  http::Client client;
  tools::StandInCloud cloud;
  std::string base_url;
  Link link;
};

TEST_F(PollLinkTest, PendingPollSendsTheStatusWithTheBearer) {
  const Json status{{"paused", true}, {"browser", "Test PC"}};
  const PollAnswer answer = run(poll_link(client, link, kSecret, status, 0, std::chrono::seconds(5)));
  ASSERT_TRUE(answer.is<PollAnswer::Pending>()) << describe(answer);
  const auto expires_in = answer.get<PollAnswer::Pending>()->expires_in;
  ASSERT_TRUE(expires_in);
  // The cloud gives a pairing 600 seconds and some have passed since SetUp. The wide range keeps a
  // slow machine from failing the test.
  EXPECT_GT(*expires_in, 500u);
  EXPECT_LE(*expires_in, 600u);

  EXPECT_EQ(cloud.links().at(0).last_status, status);
  const std::vector<tools::RequestRecord> requests = cloud.requests();
  // The first request is the start sent by SetUp; the poll is the second, at index 1.
  ASSERT_EQ(requests.size(), 2u);
  const tools::RequestRecord& polled = requests[1];
  EXPECT_EQ(polled.endpoint, Endpoint::poll);
  EXPECT_EQ(polled.method, "POST");
  EXPECT_EQ(polled.target, "/api/v1/agent-links/" + link.id + "/poll?wait=0");
  EXPECT_EQ(polled.header("Authorization"), std::string("Bearer ") + kSecret);
  EXPECT_EQ(polled.header("Content-Type"), "application/json");
  EXPECT_FALSE(polled.has_header("User-Agent"));
}

TEST_F(PollLinkTest, PairedPollCarriesTheAgentCallsAndCancellations) {
  ASSERT_TRUE(cloud.confirm(*link.code, "desk", "Desk"));
  ASSERT_TRUE(cloud.queue_call(link.id, Json{{"id", "call-1"}, {"op", "ping"}, {"args", Json::object()}}));
  // The cloud passes this call on as queued; it is the decoder that drops it for the space in its
  // id, so only call-1 is expected.
  ASSERT_TRUE(cloud.queue_call(link.id, Json{{"id", "bad id"}, {"op", "ping"}}));
  // call-0 was never queued: a cancellation is reported whether or not its call is in the same
  // answer.
  ASSERT_TRUE(cloud.cancel_call(link.id, "call-0"));
  EXPECT_EQ(describe(poll()), "paired [desk|Desk] calls call-1:ping:{} cancelled call-0 programs - skills -");
}

TEST_F(PollLinkTest, StatusesOtherThan200) {
  // The decoder's rules again, now over a real connection. A 302 must come back as a failure with
  // its own status or detail, so redirects are not followed, and a 401 means unpaired even with a
  // paired body.
  const std::vector<std::pair<Fault, std::string>> cases = {
      {tools::status_fault(204, ""), "failed [Orvanta Cloud answered 204.]"},
      {tools::status_fault(302, ""), "failed [Orvanta Cloud answered 302.]"},
      {tools::status_fault(302, R"({"detail":"Go elsewhere."})"), "failed [Go elsewhere.]"},
      {tools::status_fault(401, R"({"state":"paired"})"), "unpaired"},
      {tools::status_fault(410, ""), "expired"},
      {tools::status_fault(500, R"({"detail":"The cloud is resting."})"), "failed [The cloud is resting.]"},
      {tools::status_fault(500, R"({"detail":"  "})"), "failed [Orvanta Cloud answered 500.]"},
      {tools::status_fault(500, ""), "failed [Orvanta Cloud answered 500.]"},
      {tools::status_fault(200, "<html>Sign in</html>"), kUnreachable},
      {tools::fault_of(Fault::Kind::broken_body), kUnreachable},
  };
  for (const auto& [fault, expected] : cases) {
    // Set anew before each poll, so that every row meets its own fault.
    cloud.inject_fault(Endpoint::poll, fault);
    EXPECT_EQ(describe(poll()), expected) << fault.status << " " << fault.body;
  }
}

TEST_F(PollLinkTest, ADroppedConnectionFails) {
  // Twice: the connection kept from starting the link may be tried once more on a new one.
  cloud.inject_fault(Endpoint::poll, tools::fault_of(Fault::Kind::drop), 2);
  EXPECT_EQ(describe(poll()), kUnreachable);
}

TEST_F(PollLinkTest, ACloudThatHoldsThePollTooLongTimesOut) {
  Fault slow = tools::fault_of(Fault::Kind::delay);
  // Ten times the 300 ms that the poll is given, so the time-out comes first by a wide margin.
  slow.delay = std::chrono::seconds(3);
  cloud.inject_fault(Endpoint::poll, slow);
  EXPECT_EQ(describe(poll(kSecret, std::chrono::milliseconds(300))),
            "failed [Orvanta Cloud did not answer in time.]");
}

TEST_F(PollLinkTest, AnOversizedAnswerFailsCleanly) {
  Fault huge = tools::fault_of(Fault::Kind::oversized_body);
  // The smallest size that is too large. It ends in the same message as a lost connection, as
  // TooLarge does in cloud_error_text.
  huge.size = kPollAnswerMaxBody + 1;
  cloud.inject_fault(Endpoint::poll, huge);
  EXPECT_EQ(describe(poll()), kUnreachable);
}

TEST_F(PollLinkTest, ASecretWithALineBreakIsNeverSent) {
  // A line break in a header value would begin a new header line. The request must fail before it
  // goes out, which the count of 0 polls proves; the message alone would look the same if the
  // cloud had been contacted.
  EXPECT_EQ(describe(poll("secret\r\nX-Forged: 1")), kUnreachable);
  EXPECT_EQ(describe(poll("secret\n")), kUnreachable);
  EXPECT_EQ(cloud.request_count(Endpoint::poll), 0u);
}

TEST_F(PollLinkTest, AHostileDetailStaysOnOneLogLine) {
  // Shaped like a genuine log line, so that a detail written out raw would add a believable second
  // entry.
  const std::string forged =
      "2030-01-01T00:00:00.000000Z  INFO agent_core::agent: pairing_started link=\"x\"";
  cloud.inject_fault(Endpoint::poll, tools::status_fault(500, Json{{"detail", "bad\n" + forged}}.dump()));
  const PollAnswer answer = poll();
  ASSERT_TRUE(answer.is<PollAnswer::Failed>());
  // The decoder hands the line break on unchanged; escaping is left to the log.
  EXPECT_EQ(answer.get<PollAnswer::Failed>()->message, "bad\n" + forged);

  // Opened only after the poll, so that the single line expected below is the one written here.
  testing::LogCapture log;
  log::warn(log::kAgent, "poll_failed",
            {log::text("error", answer.get<PollAnswer::Failed>()->message), log::number("failures", 1)});
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find('\n'), std::string::npos);
  // In the log the break must appear as a backslash and the letter n, inside the quoted value.
  EXPECT_NE(lines[0].find("error=\"bad\\n2030"), std::string::npos) << lines[0];
  // The forged event name is still in the text, but only within the quoted error, so it must not
  // count as an event.
  EXPECT_TRUE(log.events("pairing_started").empty());
}

}  // namespace
}  // namespace orvanta::agent
