/*
 * Plays both ends of the agent-link protocol against a local HTTP server: the agent through real
 * requests with a bearer secret, the cloud through direct calls that confirm, queue, cancel, offer
 * or inject faults. The fixture starts a new server for each test and supplies the steps from an
 * unconfirmed link to a paired one. Where a poll has to be held, it runs on a second thread, and
 * the test waits until the server has counted the request before it changes anything. That count
 * runs from the server's start, so earlier polls are part of the number waited for. The last test
 * runs the server as a program of its own and ends it with a signal.
 */
#include "stand_in_cloud.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <future>
#include <thread>

#include "cloud_state.hpp"

// POSIX leaves it to the program to declare this variable. The last test passes it on, so the
// child runs with the environment of the test itself.
extern char** environ;

namespace orvanta::tools {
namespace {

using namespace std::chrono_literals;

// Starting a link sends just the SHA-256 of this value; later requests carry the value itself as
// the bearer. Both have to come from the same constant, or each request on a link would be
// answered with 401.
constexpr const char* secret = "a-link-secret-for-the-tests";

// A complete start request, which the server accepts. The refusal test takes it as its base and
// spoils one member at a time, so a member added here has to be added to that test's list too.
Json pairing_request() {
  return Json{{"kind", "orvanta-windows"},
              {"name", "Desk PC"},
              {"secret_hash", sha256_hex(secret)},
              {"browser", "Desk PC"},
              {"extension_version", "0.2.0"}};
}

httplib::Headers bearer(const std::string& value = secret) { return {{"Authorization", "Bearer " + value}}; }

// Leaves the other members at their defaults; a test sets status, body, size or delay afterwards
// where the kind needs them.
Fault fault(Fault::Kind kind) {
  Fault made;
  made.kind = kind;
  return made;
}

// With exceptions turned off, a body that is no JSON gives a discarded value instead of a throw,
// which the fault tests check with is_discarded(). The result must hold a response, since it is
// dereferenced without a check.
Json body_of(const httplib::Result& result) { return Json::parse(result->body, nullptr, false); }

class StandInCloudTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a running
  // server. The port is not fixed, so the address is compared up to the colon before it; rfind
  // with position 0 is a starts-with check.
  void SetUp() override {
    const auto base = cloud.start();
    ASSERT_TRUE(base);
    ASSERT_EQ(base->rfind("http://127.0.0.1:", 0), 0u);
  }

  // Each call builds a new client with a connection of its own, so a request held on one thread
  // does not block those sent from another.
  httplib::Client client() const {
    httplib::Client c(cloud.base_url());
    // This limit also serves as the proof that a hold ended early: a poll asked to wait 30 s that
    // nobody ends comes back as an empty result after 5 s and fails the caller's check.
    c.set_read_timeout(5, 0);  // every hold in these tests ends well before this
    return c;
  }

  // Starts a pairing; gives the link's id and code.
  std::pair<std::string, std::string> start_link() {
    // The checks are EXPECT ones because the ASSERT macros return without a value, which a
    // function that returns a pair does not allow.
    auto result = client().Post("/api/v1/agent-links/start", pairing_request().dump(), "application/json");
    EXPECT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const Json body = body_of(result);
    return {body.value("id", ""), body.value("code", "")};
  }

  // Confirms by a direct call, so it adds one start request to the count and no poll. The pairing
  // is still undelivered news: a test that wants its next poll to be held must first take that
  // news with poll(id, 0).
  std::string paired_link() {
    auto [id, code] = start_link();
    EXPECT_TRUE(cloud.confirm(code, "Helper", "Desk helper"));
    return id;
  }

  // Sends what an agent sends: the link's secret as bearer and its status as body. The wait is in
  // seconds, and 0 asks for an answer without a hold. The result is empty when the connection
  // drops or the client's time-out passes first.
  httplib::Result poll(const std::string& id, int wait, const std::string& key = secret) {
    return client().Post(("/api/v1/agent-links/" + id + "/poll?wait=" + std::to_string(wait)).c_str(),
                         bearer(key), Json{{"status", {{"paused", false}}}}.dump(), "application/json");
  }

  // GoogleTest builds a new fixture object per test, so links, faults, results and request counts
  // start out empty each time.
  StandInCloud cloud;
};

TEST_F(StandInCloudTest, PairingGoesFromPendingToPairedWithTheAgent) {
  auto [id, code] = start_link();
  // The id is put into request paths without escaping, so it may hold nothing but characters that
  // need none. The cast matters because isalnum is undefined for negative char values.
  EXPECT_TRUE(!id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  })) << id;
  EXPECT_FALSE(code.empty());

  auto pending = poll(id, 0);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->status, 200);
  EXPECT_EQ(body_of(pending)["state"], "pending");
  EXPECT_GT(body_of(pending)["expires_in"].get<int>(), 590);

  // Typed as the window shows it: lower case, with a hyphen.
  std::string typed = normalized_code(code).insert(4, "-");
  // The hyphen already stands at position 4, so a code ABCDEF would by now be ABCD-EF and ends up
  // as abcd-ef. The confirm below succeeds only if the server evens out both the case and the
  // hyphen.
  for (auto& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(cloud.confirm(typed, "Helper", "Desk helper"));
  EXPECT_FALSE(cloud.confirm(code, "Again", "")) << "a confirmed code is no longer pending";

  auto paired = poll(id, 0);
  ASSERT_TRUE(paired);
  const Json body = body_of(paired);
  EXPECT_EQ(body["state"], "paired");
  // The parentheses around the expected value keep the preprocessor from splitting the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(body["agent"], (Json{{"name", "Helper"}, {"label", "Desk helper"}}));
  EXPECT_EQ(body["calls"], Json::array());
  // While no offers have been set the member is absent, which differs from an empty array, an
  // offer of nothing.
  EXPECT_FALSE(body.contains("programs"));

  const auto links = cloud.links();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].state, "paired");
  EXPECT_EQ(links[0].pairing_request, pairing_request());
  EXPECT_EQ(links[0].last_status, (Json{{"paused", false}}));
}

// A later cloud that takes the paired links of an earlier one answers the agent's polls on them with
// the same secret; only paired links are kept, and what is no list of links is refused.
TEST_F(StandInCloudTest, ALaterCloudKnowsTheLinksPairedWithAnEarlierOne) {
  const std::string id = paired_link();
  start_link();  // still pending: not kept
  const Json kept = cloud.paired_links();
  ASSERT_EQ(kept.size(), 1u);

  StandInCloud later;
  ASSERT_TRUE(later.start());
  // Wrong in three ways: no array, an entry with nothing but an id, and an entry that is no
  // object. The second uses the real id, so the final comparison with the kept list also shows
  // that the refused attempts left nothing behind.
  for (const Json& refused : {Json::object(), Json::array({Json{{"id", id}}}), Json::array({42})})
    EXPECT_FALSE(later.take_paired_links(refused)) << refused.dump();
  ASSERT_TRUE(later.take_paired_links(kept));
  // The fixture's client() talks to the earlier cloud, which is still running, so the later one
  // needs a client for its own address.
  httplib::Client c(later.base_url());
  const auto polled = c.Post(("/api/v1/agent-links/" + id + "/poll?wait=0").c_str(), bearer(),
                             Json{{"status", {{"paused", false}}}}.dump(), "application/json");
  ASSERT_TRUE(polled);
  EXPECT_EQ(polled->status, 200);
  EXPECT_EQ(body_of(polled)["state"], "paired");
  EXPECT_EQ(body_of(polled)["agent"], (Json{{"name", "Helper"}, {"label", "Desk helper"}}));
  const auto wrong = c.Post(("/api/v1/agent-links/" + id + "/poll?wait=0").c_str(), bearer("another secret"),
                            Json{{"status", {{"paused", false}}}}.dump(), "application/json");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  // Handing the links over loses nothing: what the later cloud would pass on equals what it was
  // given, even after it has answered a poll.
  EXPECT_EQ(later.paired_links(), kept);
}

// Sends 14 bodies: two that are no JSON object, two for each of the five members (once missing,
// once a number), a kind that is a string but the wrong one, and a hash of the right length in
// upper case. Each must get a 400 with a readable detail, and none may leave a link behind.
TEST_F(StandInCloudTest, StartRefusesRequestsThatLackAMember) {
  std::vector<std::string> bodies = {"not json", "[]"};
  for (const char* member : {"kind", "name", "secret_hash", "browser", "extension_version"}) {
    Json missing = pairing_request();
    missing.erase(member);
    bodies.push_back(missing.dump());
    Json number = pairing_request();
    number[member] = 5;
    bodies.push_back(number.dump());
  }
  Json wrong_kind = pairing_request();
  wrong_kind["kind"] = "other";
  bodies.push_back(wrong_kind.dump());
  Json upper_hash = pairing_request();
  upper_hash["secret_hash"] = std::string(64, 'A');
  bodies.push_back(upper_hash.dump());
  for (const auto& body : bodies) {
    auto result = client().Post("/api/v1/agent-links/start", body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << body;
    EXPECT_TRUE(body_of(result)["detail"].is_string()) << body;
  }
  EXPECT_TRUE(cloud.links().empty());
}

TEST_F(StandInCloudTest, EveryLinkEndpointChecksTheBearer) {
  const std::string id = paired_link();
  const std::string path = "/api/v1/agent-links/" + id;
  const std::string file = cloud.add_skill_file("content");
  // In order: no header, a wrong secret, the right secret under another scheme, and the right
  // secret with the scheme in lower case. The last shows that the scheme is compared with its
  // exact case.
  const std::vector<httplib::Headers> refused = {{},
                                                 bearer("another secret"),
                                                 {{"Authorization", std::string("Basic ") + secret}},
                                                 {{"Authorization", std::string("bearer ") + secret}}};
  for (const auto& headers : refused) {
    auto c = client();
    EXPECT_EQ(c.Post((path + "/poll?wait=0").c_str(), headers, "{}", "application/json")->status, 401);
    EXPECT_EQ(c.Post((path + "/calls/c1/result").c_str(), headers, "{}", "application/json")->status, 401);
    EXPECT_EQ(c.Get((path + "/skill-files/" + file).c_str(), headers)->status, 401);
    EXPECT_EQ(c.Delete(path.c_str(), headers)->status, 401);
  }
  // An unknown link is answered like a wrong secret, with 401 and not 404, so the answer does not
  // tell whether the id exists.
  EXPECT_EQ(poll("link_unknown", 0)->status, 401);
  // The refused posts to c1 must not have been recorded as results either.
  EXPECT_TRUE(cloud.results("c1").empty());
  EXPECT_EQ(poll(id, 0)->status, 200) << "the link is still there";
}

TEST_F(StandInCloudTest, HoldEndsAfterTheWaitWhenNothingIsNew) {
  const std::string id = paired_link();
  ASSERT_EQ(body_of(poll(id, 0))["state"], "paired");  // the pairing itself was news
  auto quiet = poll(id, 1);
  ASSERT_TRUE(quiet) << "returned within 5 s";
  EXPECT_EQ(body_of(quiet)["calls"], Json::array());
}

TEST_F(StandInCloudTest, HoldEndsEarlyForAQueuedCallAndHandsItOutOnce) {
  const std::string id = paired_link();
  poll(id, 0);
  auto held = std::async(std::launch::async, [&] { return poll(id, 30); });
  // The poll before the held one counts too, hence 2. Without this wait the call could be queued
  // before the poll arrives, and the poll would answer at once without ever being held.
  ASSERT_TRUE(cloud.wait_for_requests(Endpoint::poll, 2, 5s));
  const Json call{{"id", "call-1"}, {"op", "ping"}, {"args", Json::object()}};
  ASSERT_TRUE(cloud.queue_call(id, call));
  auto answer = held.get();
  ASSERT_TRUE(answer) << "returned within 5 s, long before the wait";
  EXPECT_EQ(body_of(answer)["calls"], Json::array({call}));
  // Handing a call out takes it from the queue, so the next poll finds nothing, although no result
  // was posted for it.
  EXPECT_EQ(body_of(poll(id, 0))["calls"], Json::array());
}

TEST_F(StandInCloudTest, OfTwoHeldPollsTheNewerOneTakesOver) {
  const std::string id = paired_link();
  poll(id, 0);
  std::array<std::future<httplib::Result>, 2> polls;
  // One poll was sent above, so the first held one brings the count to 2 and the second to 3.
  // Waiting within the loop makes sure that the first has arrived before the second is sent.
  for (std::size_t i = 0; i < polls.size(); ++i) {
    polls[i] = std::async(std::launch::async, [&] { return poll(id, 30); });
    ASSERT_TRUE(cloud.wait_for_requests(Endpoint::poll, i + 2, 5s));
  }
  // The one that gave way answers at once, without calls; the other one holds on.
  std::size_t gave_way = 0;
  while (polls[gave_way].wait_for(10ms) != std::future_status::ready) gave_way = 1 - gave_way;
  // The loop above switches between index 0 and 1, waiting 10 ms on each, until one poll has
  // ended. The call is queued only after that, so it can go to no one but the poll that still
  // holds.
  auto given_way = polls[gave_way].get();
  ASSERT_TRUE(given_way);
  EXPECT_EQ(body_of(given_way)["calls"], Json::array());
  ASSERT_TRUE(cloud.queue_call(id, Json{{"id", "call-2"}}));
  auto taken = polls[1 - gave_way].get();
  ASSERT_TRUE(taken) << "returned within 5 s";
  EXPECT_EQ(body_of(taken)["calls"], Json::array({Json{{"id", "call-2"}}}));
}

TEST_F(StandInCloudTest, AHeldPollWhoseClientLeftStillTakesTheCallsQueuedMeanwhile) {
  const std::string id = paired_link();
  poll(id, 0);
  // The client gives up after one second; the cloud cannot tell and keeps holding the poll.
  auto left = std::async(std::launch::async, [&] {
    // Needs a client of its own, because the fixture's would stay on the line for 5 s.
    httplib::Client impatient(cloud.base_url());
    impatient.set_read_timeout(1, 0);
    return impatient.Post(("/api/v1/agent-links/" + id + "/poll?wait=30").c_str(), bearer(),
                          Json{{"status", Json::object()}}.dump(), "application/json");
  });
  ASSERT_TRUE(cloud.wait_for_requests(Endpoint::poll, 2, 5s));
  // get() blocks until the client's one second is over. It has to come before the call is queued,
  // or the client would still be there to receive it.
  EXPECT_FALSE(left.get()) << "the client gave up";
  ASSERT_TRUE(cloud.queue_call(id, Json{{"id", "call-lost"}}));
  ASSERT_TRUE(cloud.cancel_call(id, "call-0"));
  // The held poll answered its gone client with them; the next poll gets neither.
  const Json next = body_of(poll(id, 0));
  EXPECT_EQ(next["calls"], Json::array());
  EXPECT_EQ(next["cancelled"], Json::array());
}

TEST_F(StandInCloudTest, AStatusFaultShapesItsBody) {
  const std::string id = paired_link();
  const std::string detail = R"({"detail":"Down for a moment."})";
  // Sets delay and size for all shapes, though not each one uses them: the whole body below
  // arrives unchanged despite the size of 1000.
  const auto shaped = [&](int status, Fault::Shape shape) {
    Fault made = fault(Fault::Kind::status);
    made.status = status;
    made.body = detail;
    made.shape = shape;
    made.delay = 300ms;
    made.size = 1000;
    return made;
  };
  // Faults on an endpoint are used up in the order they were injected, one request each, so the
  // polls below must follow this same order.
  cloud.inject_fault(Endpoint::poll, shaped(500, Fault::Shape::whole));
  cloud.inject_fault(Endpoint::poll, shaped(500, Fault::Shape::not_json));
  cloud.inject_fault(Endpoint::poll, shaped(500, Fault::Shape::oversized));
  cloud.inject_fault(Endpoint::poll, shaped(404, Fault::Shape::slow));
  cloud.inject_fault(Endpoint::poll, shaped(204, Fault::Shape::oversized));
  cloud.inject_fault(Endpoint::poll, shaped(401, Fault::Shape::breaks_off));
  auto whole = poll(id, 0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 500);
  EXPECT_EQ(whole->body, detail);
  EXPECT_TRUE(body_of(poll(id, 0)).is_discarded());
  auto oversized = poll(id, 0);
  ASSERT_TRUE(oversized);
  EXPECT_EQ(oversized->body.size(), 1000u);
  // The oversized shape is still valid JSON with a detail, but with its own text in place of the
  // body set on the fault.
  EXPECT_EQ(body_of(oversized)["detail"], "Too much.");
  auto slow = poll(id, 0);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->status, 404);
  EXPECT_EQ(slow->body, detail);
  // A 204 carries no body, so the status wins over the oversized shape.
  auto empty = poll(id, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 204);
  EXPECT_TRUE(empty->body.empty());
  EXPECT_FALSE(poll(id, 0)) << "the body broke off";
}

TEST_F(StandInCloudTest, AHoldFaultKeepsRequestsUntilTheyAreReleasedOldestFirst) {
  const std::string id = paired_link();
  // The 2 is how many requests the fault applies to; each is then kept until a release of its own.
  cloud.inject_fault(Endpoint::result, fault(Fault::Kind::hold), 2);
  const auto post = [&](const std::string& call) {
    // The id and the call are copied into the thread's lambda. The parameter refers to a temporary
    // string made from "c1" that is gone once this function returns, while the request may still
    // be running.
    return std::async(std::launch::async, [this, id, call] {
      return client().Post(("/api/v1/agent-links/" + id + "/calls/" + call + "/result").c_str(), bearer(),
                           R"({"ok":true,"result":null})", "application/json");
    });
  };
  auto first = post("c1");
  ASSERT_TRUE(cloud.wait_for_requests(Endpoint::result, 1, 5s));
  auto second = post("c2");
  ASSERT_TRUE(cloud.wait_for_requests(Endpoint::result, 2, 5s));
  EXPECT_TRUE(cloud.results("c1").empty());
  // Each release lets one request go, the one held longest. A held result is not recorded before
  // that, so c2 stays empty until the second release.
  cloud.release_held(Endpoint::result);
  ASSERT_EQ(first.get()->status, 200);
  EXPECT_EQ(cloud.results("c1").size(), 1u);
  EXPECT_TRUE(cloud.results("c2").empty());
  cloud.release_held(Endpoint::result);
  ASSERT_EQ(second.get()->status, 200);
  EXPECT_EQ(cloud.results("c2").size(), 1u);

  cloud.inject_fault(Endpoint::result, fault(Fault::Kind::drop), 3);
  // Three drops are waiting at this point; had any of them survived, c3 would get no answer
  // instead of 200.
  cloud.clear_faults();
  EXPECT_EQ(post("c3").get()->status, 200);
}

TEST_F(StandInCloudTest, AnEmptyObjectsFaultAnswersAPairedAnswerOfManySmallObjects) {
  const std::string id = paired_link();
  // An empty object and its comma take 3 bytes, so three sizes in a row cover each remainder: 1000
  // leaves 1, 1001 leaves 2 and 1002 leaves 0. The answer must hit the exact size in all three
  // cases.
  for (const std::size_t size : {std::size_t{1000}, std::size_t{1001}, std::size_t{1002}}) {
    Fault many = fault(Fault::Kind::empty_objects);
    many.size = size;
    cloud.inject_fault(Endpoint::poll, many);
    auto answer = poll(id, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body.size(), size);
    const Json body = body_of(answer);
    EXPECT_EQ(body["state"], "paired");
    // 301 objects with the commas between them take 902 bytes, which leaves at least 98 for the
    // rest of the answer.
    EXPECT_GT(body["calls"].size(), 300u);
    EXPECT_EQ(body["calls"][0], Json::object());
  }
}

TEST_F(StandInCloudTest, PairedAnswersCarryCancelledIdsOnceAndOffersEveryTime) {
  const std::string id = paired_link();
  const Json programs = Json::array({Json{{"name", "git"}}});
  ASSERT_TRUE(cloud.set_program_offers(programs));
  // Offers have three states: an array is sent in each paired answer, even when empty; null takes
  // the member out again; anything else, like the object on the next line, is refused.
  ASSERT_TRUE(cloud.set_skill_offers(Json::array()));
  EXPECT_FALSE(cloud.set_skill_offers(Json::object()));
  // No call with this id was ever queued; cancelling it is accepted all the same and passed on to
  // the agent.
  ASSERT_TRUE(cloud.cancel_call(id, "call-9"));
  Json first = body_of(poll(id, 0));
  EXPECT_EQ(first["cancelled"], Json::array({"call-9"}));
  EXPECT_EQ(first["programs"], programs);
  EXPECT_EQ(first["skills"], Json::array());
  Json second = body_of(poll(id, 0));
  EXPECT_EQ(second["cancelled"], Json::array());
  EXPECT_EQ(second["programs"], programs);
  ASSERT_TRUE(cloud.set_program_offers(nullptr));
  EXPECT_FALSE(body_of(poll(id, 0)).contains("programs"));
}

TEST_F(StandInCloudTest, HoldEndsEarlyWhenOffersChange) {
  const std::string id = paired_link();
  poll(id, 0);
  auto held = std::async(std::launch::async, [&] { return poll(id, 30); });
  ASSERT_TRUE(cloud.wait_for_requests(Endpoint::poll, 2, 5s));
  // Offers are set for the cloud as a whole, without a link id, and still have to wake a poll held
  // on a single link.
  ASSERT_TRUE(cloud.set_skill_offers(Json::array({"s"})));
  auto answer = held.get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(body_of(answer)["skills"], Json::array({"s"}));
}

TEST_F(StandInCloudTest, TheCloudsSideEndsPairingsAndLinks) {
  {
    auto [id, code] = start_link();
    auto held = std::async(std::launch::async, [&] { return poll(id, 30); });
    // The count is 1 here, because no poll came earlier in this test. It also shows that a link is
    // held while it is still pending, not just once it is paired.
    ASSERT_TRUE(cloud.wait_for_requests(Endpoint::poll, 1, 5s));
    ASSERT_TRUE(cloud.refuse(code, "  That name is taken. "));
    const Json refused = body_of(held.get());
    // The message reaches the agent as it was given, with the spaces at both ends.
    EXPECT_EQ(refused, (Json{{"state", "refused"}, {"message", "  That name is taken. "}}));
  }
  {
    auto [id, code] = start_link();
    ASSERT_TRUE(cloud.expire(code));
    // An expired pairing is answered with 410 at once, despite the wait of 30 s. An unpaired or
    // deleted link, further down, gives 401 like an id that never existed.
    EXPECT_EQ(poll(id, 30)->status, 410);
    EXPECT_FALSE(cloud.confirm(code, "Helper", ""));
  }
  {
    const std::string id = paired_link();
    ASSERT_TRUE(cloud.unpair(id));
    EXPECT_EQ(poll(id, 0)->status, 401);
  }
  {
    const std::string id = paired_link();
    auto ended = client().Delete(("/api/v1/agent-links/" + id).c_str(), bearer());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 200);
    EXPECT_EQ(poll(id, 0)->status, 401);
  }
  EXPECT_FALSE(cloud.unpair("link_unknown"));
  EXPECT_FALSE(cloud.queue_call("link_unknown", Json::object()));
}

TEST_F(StandInCloudTest, ResultsAreRecordedInArrivalOrder) {
  const std::string id = paired_link();
  const std::string path = "/api/v1/agent-links/" + id + "/calls/call-1/result";
  // Starts to wait before any result exists, so it depends on being woken by the posts below. It
  // returns once both have arrived.
  auto waiting = std::async(std::launch::async, [&] { return cloud.wait_for_results("call-1", 2, 5s); });
  const Json first{{"ok", true}, {"result", {{"pong", true}}}};
  const Json second{{"ok", false}, {"error", "Paused."}};
  EXPECT_EQ(client().Post(path.c_str(), bearer(), first.dump(), "application/json")->status, 200);
  EXPECT_EQ(client().Post(path.c_str(), bearer(), second.dump(), "application/json")->status, 200);
  const auto results = waiting.get();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].dump(), first.dump()) << "member order is kept";
  EXPECT_EQ(results[1], second);
  // A body that cannot be parsed is refused and leaves the record as it was, so the count below
  // stays at 2. Two valid results for the same call are both kept.
  EXPECT_EQ(client().Post(path.c_str(), bearer(), "not json", "application/json")->status, 400);
  EXPECT_EQ(cloud.results("call-1").size(), 2u);
  // When the time runs out with too few results, the answer is an empty list.
  EXPECT_TRUE(cloud.wait_for_results("call-other", 1, 10ms).empty());
}

TEST_F(StandInCloudTest, SkillFilesAreServedByIdAndUnknownIdsAre404) {
  const std::string id = paired_link();
  // The length is given because a plain literal would end at the zero byte: 8 letters and spaces,
  // the newline, the zero and the 6 of "binary" make 16, of which only 9 would remain.
  const std::string bytes("line one\n\0binary", 16);
  const std::string file = cloud.add_skill_file(bytes);
  EXPECT_EQ(file, sha256_hex(bytes));
  // Given an id, the cloud stores the bytes under it without comparing the two, so a test can
  // serve a file whose content does not match its hash.
  cloud.add_skill_file(std::string(64, '0'), "not what the id says");
  const std::string path = "/api/v1/agent-links/" + id + "/skill-files/";
  auto served = client().Get((path + file).c_str(), bearer());
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, bytes);
  EXPECT_EQ(client().Get((path + std::string(64, '0')).c_str(), bearer())->body, "not what the id says");
  auto unknown = client().Get((path + std::string(64, 'f')).c_str(), bearer());
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

TEST_F(StandInCloudTest, FaultsReplaceTheAnswerForTheNextRequests) {
  const std::string id = paired_link();
  // Queued before any fault is set, to show at the end that the five faulted polls did not use it
  // up.
  ASSERT_TRUE(cloud.queue_call(id, Json{{"id", "kept"}}));
  Fault busy = fault(Fault::Kind::status);
  busy.status = 503;
  busy.body = R"({"detail":"Busy."})";
  cloud.inject_fault(Endpoint::poll, busy, 2);
  cloud.inject_fault(Endpoint::poll, fault(Fault::Kind::broken_body));
  Fault oversized = fault(Fault::Kind::oversized_body);
  oversized.size = 1000;
  cloud.inject_fault(Endpoint::poll, oversized);
  cloud.inject_fault(Endpoint::poll, fault(Fault::Kind::drop));
  for (int i = 0; i < 2; ++i) {
    auto answer = poll(id, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(body_of(answer), (Json{{"detail", "Busy."}}));
  }
  auto broken = poll(id, 0);
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 200);
  EXPECT_TRUE(body_of(broken).is_discarded());
  auto big = poll(id, 0);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->body.size(), 1000u);
  // This kind answers with one long JSON string, which parses but is no object; the oversized
  // shape of a status fault gives an object.
  EXPECT_TRUE(body_of(big).is_string());
  auto dropped = poll(id, 0);
  EXPECT_FALSE(dropped) << "no answer at all";
  auto normal = poll(id, 0);
  ASSERT_TRUE(normal);
  EXPECT_EQ(body_of(normal)["calls"], Json::array({Json{{"id", "kept"}}}))
      << "faulted polls handed out nothing";
  // Five faulted polls and the normal one make 6, so a request whose connection was dropped is
  // counted as well.
  EXPECT_EQ(cloud.request_count(Endpoint::poll), 6u);
}

TEST_F(StandInCloudTest, ADelayFaultAnswersAsUsualAfterwards) {
  const std::string id = paired_link();
  Fault delay = fault(Fault::Kind::delay);
  delay.delay = 200ms;
  cloud.inject_fault(Endpoint::result, delay);
  // Each endpoint has its own faults: the drop waits for a start request and does not touch the
  // result posted before it.
  cloud.inject_fault(Endpoint::start, fault(Fault::Kind::drop));
  auto delayed = client().Post(("/api/v1/agent-links/" + id + "/calls/c/result").c_str(), bearer(),
                               R"({"ok":true,"result":null})", "application/json");
  ASSERT_TRUE(delayed);
  EXPECT_EQ(delayed->status, 200);
  EXPECT_EQ(cloud.results("c").size(), 1u);
  EXPECT_FALSE(client().Post("/api/v1/agent-links/start", pairing_request().dump(), "application/json"));
  // Only the link paired at the beginning is there; the dropped start request created none.
  EXPECT_EQ(cloud.links().size(), 1u);
}

TEST_F(StandInCloudTest, RequestsAreCountedWithTheHeadersAsSent) {
  const std::string id = paired_link();
  poll(id, 0);
  const auto records = cloud.requests();
  // One start and one poll. The confirm in between was a direct call and so is no request.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].endpoint, Endpoint::start);
  EXPECT_FALSE(records[0].has_header("authorization"));
  EXPECT_EQ(records[1].endpoint, Endpoint::poll);
  EXPECT_EQ(records[1].method, "POST");
  EXPECT_EQ(records[1].target, "/api/v1/agent-links/" + id + "/poll?wait=0");
  // The header was sent as Authorization and is found in lower case, so names are looked up
  // without regard to case.
  EXPECT_EQ(records[1].header("authorization"), std::string("Bearer ") + secret);
  EXPECT_EQ(records[1].header("Content-Type"), "application/json");
  // httplib's server adds entries such as this one to the request's headers by itself; the record
  // must hold only what the client sent.
  EXPECT_FALSE(records[1].has_header("REMOTE_ADDR"));
  EXPECT_EQ(cloud.request_count(Endpoint::start), 1u);
  EXPECT_EQ(cloud.request_count(Endpoint::skill_file), 0u);
}

TEST_F(StandInCloudTest, StopEndsAHeldPoll) {
  const std::string id = paired_link();
  poll(id, 0);
  auto held = std::async(std::launch::async, [&] { return poll(id, 30); });
  ASSERT_TRUE(cloud.wait_for_requests(Endpoint::poll, 2, 5s));
  cloud.stop();
  held.get();  // answered or cut off, but long before the wait and the client's time-out
  EXPECT_FALSE(cloud.start()) << "a stopped cloud does not start again";
}

TEST_F(StandInCloudTest, TheControlEndpointsSteerTheCloud) {
  auto c = client();
  auto [id, code] = start_link();
  const auto post = [&](const std::string& path, const std::string& body) {
    auto result = c.Post(path.c_str(), body, "application/json");
    EXPECT_TRUE(result) << path;
    // Gives 0 when there was no answer, so the caller's comparison fails instead of dereferencing
    // an empty result.
    return result ? result->status : 0;
  };
  EXPECT_EQ(post("/control/confirm", Json{{"code", "nope"}}.dump()), 404);
  EXPECT_EQ(post("/control/confirm", Json{{"code", code}, {"name", "Helper"}, {"label", "L"}}.dump()), 200);
  EXPECT_EQ(post("/control/links/" + id + "/calls", R"([{"id":"a"},{"id":"b"}])"), 200);
  EXPECT_EQ(post("/control/links/" + id + "/cancel", R"("x")"), 200);
  EXPECT_EQ(post("/control/offers/programs", R"([{"name":"git"}])"), 200);
  EXPECT_EQ(post("/control/offers/skills", R"({"not":"an array"})"), 400);
  EXPECT_EQ(
      post("/control/faults", R"({"endpoint":"poll","kind":"status","status":502,"body":{"detail":"D"}})"),
      200);
  EXPECT_EQ(post("/control/faults", R"({"endpoint":"nowhere","kind":"status"})"), 400);
  auto file = c.Post("/control/skill-files", "bytes", "application/octet-stream");
  ASSERT_TRUE(file);
  EXPECT_EQ(body_of(file)["id"], sha256_hex("bytes"));

  // The fault set through the control endpoint takes this poll. The calls, the cancelled id and
  // the offers stay in place for the next one.
  EXPECT_EQ(poll(id, 0)->body, R"({"detail":"D"})");
  const Json answer = body_of(poll(id, 0));
  EXPECT_EQ(answer["calls"], Json::parse(R"([{"id":"a"},{"id":"b"}])"));
  EXPECT_EQ(answer["cancelled"], Json::array({"x"}));
  EXPECT_EQ(answer["programs"], Json::parse(R"([{"name":"git"}])"));

  c.Post(("/api/v1/agent-links/" + id + "/calls/a/result").c_str(), bearer(), R"({"ok":true,"result":1})",
         "application/json");
  auto results = c.Get("/control/results/a?count=1&timeout_ms=5000");
  ASSERT_TRUE(results);
  EXPECT_EQ(body_of(results), Json::parse(R"([{"ok":true,"result":1}])"));

  auto links = c.Get("/control/links");
  ASSERT_TRUE(links);
  EXPECT_EQ(body_of(links)[0]["state"], "paired");
  auto requests = c.Get("/control/requests");
  ASSERT_TRUE(requests);
  EXPECT_EQ(body_of(requests)["counts"]["poll"], 2);
  // One start, two polls and one result. The requests to the control endpoints, though many more,
  // are not among them.
  EXPECT_EQ(body_of(requests)["requests"].size(), 4u);

  EXPECT_EQ(post("/control/links/" + id + "/unpair", ""), 200);
  EXPECT_EQ(poll(id, 0)->status, 401);
}

TEST(StandInCloudProgram, PrintsItsAddressAndEndsOnSigterm) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe. The child needs no read end, so
  // that one is closed in it.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // A modifiable array, because argv takes char pointers that are not const and a literal does not
  // convert to one.
  char program[] = STAND_IN_CLOUD_PROGRAM;
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own copy of the write end. Otherwise the read below would never
  // see the end of the pipe, and would block for good if the program ended without printing a
  // line.
  close(out[1]);

  // Read byte by byte up to the newline, since the program keeps running and the pipe does not
  // end. The program has to flush this line, as output to a pipe is normally buffered.
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  const std::string lead = "stand-in cloud listening on ";
  ASSERT_EQ(line.rfind(lead, 0), 0u) << line;
  httplib::Client client(line.substr(lead.size()));
  auto links = client.Get("/control/links");
  ASSERT_TRUE(links);
  EXPECT_EQ(links->body, "[]");

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // True only if the program ended by itself with an exit code. A program without a handler would
  // be ended by SIGTERM directly and fail here.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvanta::tools
