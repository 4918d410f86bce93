/*
 * Answers the calls of a paired program over HTTP, with each route wrapped so that a request is
 * first recorded and counted and may meet a queued fault before its handler runs. The handlers
 * share one CloudState and take its mutex themselves, so nothing may call them or apply a fault
 * with that mutex held. Apart from the start of a pairing, they first look up the link by the id
 * in the path and check its bearer secret. A poll then sleeps on `changed` until it has something
 * to say, which is why code that alters the state must notify afterwards.
 */
#include "agent_routes.hpp"

#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace orvanta::tools {
namespace {

constexpr std::string_view prefix = "/api/v1/agent-links";
// Caps what a client may ask for: a poll with wait=300 is held for 60 seconds at most.
constexpr int longest_wait_secs = 60;

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

void answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void answer_detail(httplib::Response& res, int status, std::string_view detail) {
  answer(res, status, Json{{"detail", detail}});
}

// The time is taken here, before a fault is applied, so a request that is then delayed or held
// still shows when it came in. The caller holds the mutex, which keeps the records in order of
// arrival.
RequestRecord record_of(Endpoint endpoint, const httplib::Request& req) {
  RequestRecord record;
  record.endpoint = endpoint;
  record.arrived = Clock::now();
  record.method = req.method;
  record.target = req.target;
  for (const auto& [name, value] : req.headers) {
    // The server adds these itself; the client never sent them.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
      continue;
    }
    record.headers.emplace_back(name, value);
  }
  return record;
}

// A sockaddr keeps the port in network byte order, while the request's ports are plain integers.
std::uint16_t port_of(const sockaddr_in& address) { return ntohs(address.sin_port); }

// Closes the request's connection without an answer. The server does not hand the socket to
// handlers, so it is found among the process's descriptors by its two ends and shut down; the
// server then fails to write the answer and closes the descriptor itself.
void drop_connection(const httplib::Request& req) {
  std::error_code error;
  // With an error code given, a /proc that cannot be opened yields an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    // Descriptors that are not sockets fail getsockname, and a listening socket has no peer and
    // fails getpeername, so only connected IPv4 sockets get past this test.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        local.sin_family != AF_INET || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
      continue;
    }
    // The local port alone is shared by the server's connections, so the peer's port is needed
    // too. If the client lives in the same process, its own socket has the two ports the other way
    // round and does not match.
    if (port_of(local) == req.local_port && port_of(peer) == req.remote_port) {
      // Closing the descriptor here would free its number for reuse while the server still means
      // to use it; a shutdown ends the traffic and leaves the number taken.
      shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

// Waits up to `delay` or until the cloud stops; true when it was not stopped.
bool wait_unless_stopping(CloudState& state, std::chrono::milliseconds delay) {
  std::unique_lock lock(state.mutex);
  // Other changes of the state also wake this wait, but the predicate sends it back to sleep for
  // the rest of the delay. The mutex is released meanwhile.
  state.changed.wait_for(lock, delay, [&] { return state.stopping; });
  return !state.stopping;
}

// A JSON object of exactly `size` bytes (at least its frame) with a `detail` and padding.
std::string oversized_detail(std::size_t size) {
  const std::string head = R"({"detail":"Too much.","padding":")";
  const std::string tail = "\"}";
  std::string body = head;
  // The frame takes 35 bytes, so a size of 100 gives 65 letters of padding. The comparison comes
  // first because the subtraction is unsigned and would wrap around for a size below 35, which
  // gives the bare frame.
  body.append(size > head.size() + tail.size() ? size - head.size() - tail.size() : 0, 'x');
  body += tail;
  return body;
}

// A paired poll answer of exactly `size` bytes (at least its frame) whose calls are all `{}`:
// many small values that cost a reader far more than one long string does.
std::string empty_objects_answer(std::size_t size) {
  const std::string head = R"({"state":"paired","calls":[{})";
  const std::string tail = "]}";
  std::string body = head;
  const std::size_t room = size > head.size() + tail.size() ? size - head.size() - tail.size() : 0;
  body.reserve(size);
  // The frame of 31 bytes already holds one object, and each further one costs three bytes. A size
  // of 41 leaves room for 10: three more objects and one blank, which JSON allows before the
  // closing bracket.
  for (std::size_t i = 0; i + 3 <= room; i += 3) body += ",{}";
  body.append(room % 3, ' ');
  body += tail;
  return body;
}

// The answer `status` with the fault's body sent as its shape says.
void answer_shaped(CloudState& state, const Fault& fault, httplib::Response& res) {
  res.status = fault.status;
  if (fault.status == 204 || fault.status == 304) return;  // such answers have no body
  switch (fault.shape) {
    case Fault::Shape::whole: res.set_content(fault.body, "application/json"); return;
    case Fault::Shape::not_json:
      res.set_content(R"({"detail": this is not JSON)", "application/json");
      return;
    case Fault::Shape::oversized: res.set_content(oversized_detail(fault.size), "application/json"); return;
    case Fault::Shape::breaks_off: {
      // The head promises more than is ever sent; the provider's refusal closes the connection.
      const std::string half = fault.body.substr(0, fault.body.size() / 2);
      // For a body of 20 bytes the announced length is 36 and 10 bytes are sent. A body of one
      // byte or none has an empty half, so only the head goes out.
      res.set_content_provider(fault.body.size() + 16, "application/json",
                               [half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0 && !half.empty()) sink.write(half.data(), half.size());
                                 return false;
                               });
      return;
    }
    case Fault::Shape::slow: {
      // The provider runs after this function has returned and the fault is gone, so it owns
      // copies of the body and the delay. The state is only referred to and must outlive the
      // response.
      const std::string body = fault.body;
      const auto delay = fault.delay;
      res.set_content_provider(body.size(), "application/json",
                               [&state, body, delay](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 // The head has already been sent when the provider is called, so
                                 // the client sees the status at once and waits for the body. A
                                 // stopping cloud breaks the answer off.
                                 if (!wait_unless_stopping(state, delay)) return false;
                                 return sink.write(body.data(), body.size());
                               });
      return;
    }
  }
}

// Answers the fault; true when the request is to be handled as usual afterwards.
bool apply_fault(CloudState& state, Endpoint endpoint, const Fault& fault, const httplib::Request& req,
                 httplib::Response& res) {
  // Only a delay or a hold can let the request go on to its handler, and neither does once the
  // cloud is stopping. The other kinds fill in the response themselves.
  switch (fault.kind) {
    case Fault::Kind::status: answer_shaped(state, fault, res); return false;
    case Fault::Kind::delay: return wait_unless_stopping(state, fault.delay);
    case Fault::Kind::broken_body:
      res.status = 200;
      res.set_content("{\"state\": this is not JSON", "application/json");
      return false;
    case Fault::Kind::oversized_body: {
      // The body is one JSON string of exactly this many bytes, quotes included. Two is the least
      // that holds both quotes, so a size of 0 or 1 gives an empty string.
      const std::size_t size = std::max<std::size_t>(fault.size, 2);
      std::string body(size, 'x');
      body.front() = '"';
      body.back() = '"';
      res.status = 200;
      res.set_content(body, "application/json");
      return false;
    }
    case Fault::Kind::drop:
      drop_connection(req);
      // Once the connection is shut this status reaches nobody; it is what the client gets if no
      // matching socket was found.
      res.status = 500;
      return false;
    case Fault::Kind::hold: {
      const std::size_t index = endpoint_index(endpoint);
      std::unique_lock lock(state.mutex);
      // Tickets count up from 0 for each endpoint. A request with ticket 3 goes on when the
      // released number reaches 4, so requests are let go in the order they took their tickets,
      // and one whose ticket is already below that number does not wait.
      const std::uint64_t ticket = state.hold_tickets[index]++;
      state.changed.wait(lock, [&] { return state.stopping || state.hold_released[index] > ticket; });
      return !state.stopping;
    }
    case Fault::Kind::empty_objects:
      res.status = 200;
      res.set_content(empty_objects_answer(fault.size), "application/json");
      return false;
  }
  return false;
}

// Counts and records the request, applies a queued fault, then runs the handler.
Handler endpoint(CloudState& state, Endpoint kind, Handler handler) {
  return [&state, kind, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    // The fault is copied out so that it can be applied after the lock is gone: apply_fault locks
    // the same mutex, which is not recursive, and may wait for a long time.
    std::optional<Fault> fault;
    {
      std::lock_guard lock(state.mutex);
      state.requests.push_back(record_of(kind, req));
      ++state.counts[endpoint_index(kind)];
      auto& queue = state.faults[endpoint_index(kind)];
      if (!queue.empty()) {
        fault = queue.front().fault;
        // An entry with 3 remaining serves three requests and leaves the queue with the third. It
        // is used before it is counted down, so a count of 0 or less still serves one request.
        if (--queue.front().remaining <= 0) queue.pop_front();
      }
    }
    state.changed.notify_all();
    if (fault && !apply_fault(state, kind, *fault, req, res)) return;
    handler(req, res);
  };
}

// The link keeps only the hash of its secret, so the secret presented is hashed and the two hex
// texts are compared. The scheme must be written exactly as here, and a header with nothing after
// it does not match.
bool bearer_matches(const CloudLink& link, const httplib::Request& req) {
  constexpr std::string_view scheme = "Bearer ";
  const std::string value = req.get_header_value("Authorization");
  if (value.size() <= scheme.size() || value.compare(0, scheme.size(), scheme) != 0) return false;
  const std::string hash = sha256_hex(std::string_view(value).substr(scheme.size()));
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not depend on where they differ.
  return hash.size() == link.secret_hash.size() &&
         CRYPTO_memcmp(hash.data(), link.secret_hash.data(), hash.size()) == 0;
}

// The link of the request when it may be used: known, not ended, and the bearer matches.
// Otherwise answers 401 and gives nothing. Expects the mutex held.
CloudLink* authorized_link(CloudState& state, const httplib::Request& req, httplib::Response& res,
                           Clock::time_point now) {
  CloudLink* link = state.find_link(req.matches[1].str(), now);
  // Refused and expired links pass this test, so that a poll can still tell the client how the
  // pairing went.
  if (link == nullptr || link->stage == CloudLink::Stage::ended) {
    answer_detail(res, 401, "This link does not exist or was ended.");
    return nullptr;
  }
  if (!bearer_matches(*link, req)) {
    answer_detail(res, 401, "The link secret does not match.");
    return nullptr;
  }
  return link;
}

// Upper-case digits are turned down because bearer_matches compares the stored text with the
// output of sha256_hex, which is in lower case.
bool is_sha256_hex(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string random_text(std::mt19937_64& random, std::string_view alphabet, std::size_t length) {
  // Both ends of the distribution are included, hence the minus one; the alphabet must not be
  // empty. Drawing changes the shared generator, so the caller holds the mutex.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out.push_back(alphabet[pick(random)]);
  return out;
}

void handle_start(CloudState& state, const httplib::Request& req, httplib::Response& res) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an object
  // either, so one test covers both cases.
  const Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object()) {
    answer_detail(res, 400, "The pairing request is not a JSON object.");
    return;
  }
  for (const char* member : {"kind", "name", "secret_hash", "browser", "extension_version"}) {
    // The body is const, and indexing a const object by a missing key is undefined, so presence is
    // checked first. The typed reads further down rely on this loop.
    if (!body.contains(member) || !body[member].is_string()) {
      answer_detail(res, 400, std::string("The pairing request has no text '") + member + "'.");
      return;
    }
  }
  if (body["kind"] != "orvanta-windows") {
    answer_detail(res, 400, "The pairing request is of an unknown kind.");
    return;
  }
  if (body["name"].get<std::string>().empty()) {
    answer_detail(res, 400, "The pairing request has an empty name.");
    return;
  }
  if (!is_sha256_hex(body["secret_hash"].get<std::string>())) {
    answer_detail(res, 400, "The pairing request's secret_hash is not a SHA-256 in hex.");
    return;
  }
  Json reply;
  {
    std::lock_guard lock(state.mutex);
    CloudLink link;
    link.id = "link_" + random_text(state.random, "0123456789abcdef", 16);
    // The alphabet leaves out I, O, 0 and 1, which are easily mistaken for one another when a code
    // is typed.
    link.code = random_text(state.random, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789", 8);
    link.secret_hash = body["secret_hash"].get<std::string>();
    link.pairing_request = body;
    link.expires_at = Clock::now() + code_lifetime;
    // The reply is built before the link is moved into the list, as its id and code are gone from
    // `link` afterwards.
    reply = Json{{"id", link.id}, {"code", link.code}, {"expires_in", code_lifetime.count()}};
    state.links.push_back(std::move(link));
  }
  state.changed.notify_all();
  answer(res, 200, reply);
}

// The wait of a poll in seconds: absent gives 0, more than the longest wait gives the longest.
std::optional<int> poll_wait(const httplib::Request& req) {
  if (!req.has_param("wait")) return 0;
  const std::string text = req.get_param_value("wait");
  // At most six digits keep std::stoi within range. A wait of 90 becomes 60, while "-1", "1.5" and
  // an empty value give nothing, which the poll answers with 400.
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::min(std::stoi(text), longest_wait_secs);
}

// Whether a poll for this link has something to answer at once.
bool has_news(const CloudState& state, const CloudLink& link) {
  switch (link.stage) {
    case CloudLink::Stage::pending: return false;
    case CloudLink::Stage::paired:
      // A paired link has news until its first paired answer has gone out, and again whenever the
      // offers have changed since the last one or something is queued.
      return !link.pairing_reported || link.offers_reported != state.offer_generation ||
             !link.calls.empty() || !link.cancelled.empty();
    case CloudLink::Stage::refused:
    case CloudLink::Stage::expired:
    case CloudLink::Stage::ended: return true;
  }
  return true;
}

// The answer to a poll, from the link as it stands. The calls and cancelled ids handed to this
// poll while it was held go out with it, whatever else happened; those queued for the next poll
// are handed out (and forgotten) only when `hand_out`: a poll that gave way to a newer one leaves
// them for that one.
void answer_poll(CloudState& state, CloudLink& link, HeldPoll& poll, bool hand_out, Clock::time_point now,
                 httplib::Response& res) {
  switch (link.stage) {
    case CloudLink::Stage::ended: answer_detail(res, 401, "This link was ended."); return;
    case CloudLink::Stage::expired: answer_detail(res, 410, "The code ran out before it was typed."); return;
    case CloudLink::Stage::refused:
      answer(res, 200, Json{{"state", "refused"}, {"message", link.refusal}});
      return;
    case CloudLink::Stage::pending: {
      // Rounding up means that 0.4 seconds left is reported as 1. The caller reads the clock anew
      // after its last expiry check, so a pending link can be just past its time here; the maximum
      // keeps the number from going negative.
      const auto left = std::chrono::ceil<std::chrono::seconds>(link.expires_at - now);
      answer(res, 200, Json{{"state", "pending"}, {"expires_in", std::max<long long>(left.count(), 0)}});
      return;
    }
    case CloudLink::Stage::paired: break;
  }
  Json body{{"state", "paired"},
            {"agent", {{"name", link.agent_name}, {"label", link.agent_label}}},
            {"calls", Json::array()},
            {"cancelled", Json::array()}};
  if (hand_out) {
    for (auto& call : link.calls) body["calls"].push_back(std::move(call));
    for (auto& id : link.cancelled) body["cancelled"].push_back(std::move(id));
    link.calls.clear();
    link.cancelled.clear();
    // Marked only when the queue is handed out, so a poll that takes over from this one still
    // finds the pairing and the offers to be news and answers at once.
    link.pairing_reported = true;
    link.offers_reported = state.offer_generation;
  }
  for (auto& call : poll.calls) body["calls"].push_back(std::move(call));
  for (auto& id : poll.cancelled) body["cancelled"].push_back(std::move(id));
  // Offers go with each paired answer, changed or not; the member is left out while none are set.
  if (state.program_offers) body["programs"] = *state.program_offers;
  if (state.skill_offers) body["skills"] = *state.skill_offers;
  answer(res, 200, body);
}

void handle_poll(CloudState& state, const httplib::Request& req, httplib::Response& res) {
  const std::optional<int> wait = poll_wait(req);
  if (!wait) {
    answer_detail(res, 400, "The wait is not a whole number of seconds.");
    return;
  }
  const Json body = Json::parse(req.body, nullptr, false);
  if (!body.is_object()) {
    answer_detail(res, 400, "The poll's body is not a JSON object.");
    return;
  }
  std::unique_lock lock(state.mutex);
  const auto start = Clock::now();
  // The pointer outlives the waits below, which release the mutex, because adding links to a deque
  // does not move the existing ones.
  CloudLink* link = authorized_link(state, req, res, start);
  if (link == nullptr) return;
  link->last_status = body.contains("status") ? body["status"] : Json();
  HeldPoll poll;
  poll.number = ++link->newest_poll;
  // The link now points to a local variable of this function, through which others can hand calls
  // to the waiting poll. It must be taken out again before the function returns.
  link->held.push_back(&poll);
  link->most_held = std::max(link->most_held, link->held.size());
  state.changed.notify_all();  // an older held poll of this link gives way

  const auto deadline = start + std::chrono::seconds(*wait);
  // Each poll takes the next number: when poll 5 arrives, poll 4 sees that the newest is no longer
  // 4 and gives way. A stopping cloud counts as superseding too, so queued calls are not handed
  // out then.
  const auto superseded = [&] { return state.stopping || link->newest_poll != poll.number; };
  while (true) {
    const auto now = Clock::now();
    // This comes before has_news, which reports a link that has just expired as something to
    // answer.
    expire_if_due(*link, now);
    if (superseded() || !poll.calls.empty() || !poll.cancelled.empty() || has_news(state, *link) ||
        now >= deadline) {
      break;
    }
    auto until = deadline;
    // Nobody notifies when a code runs out, so the poll must wake by itself: with a wait of 60
    // seconds and 10 left on the code, it wakes after 10 and answers 410.
    if (link->stage == CloudLink::Stage::pending) until = std::min(until, link->expires_at);
    state.changed.wait_until(lock, until);
  }
  std::erase(link->held, &poll);
  answer_poll(state, *link, poll, !superseded(), Clock::now(), res);
}

void handle_result(CloudState& state, const httplib::Request& req, httplib::Response& res) {
  Json body = Json::parse(req.body, nullptr, false);
  {
    std::lock_guard lock(state.mutex);
    // The secret is checked before the body is judged, so a stranger's malformed result gets 401
    // and not 400.
    if (authorized_link(state, req, res, Clock::now()) == nullptr) return;
    if (body.is_discarded()) {
      answer_detail(res, 400, "The result is not JSON.");
      return;
    }
    // Results are filed under the call id alone, whichever link sent them, and a repeated result
    // is added after the earlier ones.
    state.results[req.matches[2].str()].push_back(std::move(body));
  }
  state.changed.notify_all();
  answer(res, 200, Json::object());
}

void handle_skill_file(CloudState& state, const httplib::Request& req, httplib::Response& res) {
  // The lock is kept until the content has been copied into the response, since the entry belongs
  // to the shared map.
  std::lock_guard lock(state.mutex);
  if (authorized_link(state, req, res, Clock::now()) == nullptr) return;
  const auto file = state.skill_files.find(req.matches[2].str());
  if (file == state.skill_files.end()) {
    answer_detail(res, 404, "There is no skill file with that id.");
    return;
  }
  res.status = 200;
  res.set_content(file->second, "application/octet-stream");
}

void handle_end(CloudState& state, const httplib::Request& req, httplib::Response& res) {
  {
    std::lock_guard lock(state.mutex);
    CloudLink* link = authorized_link(state, req, res, Clock::now());
    if (link == nullptr) return;
    // The link stays in the list, only marked. The notify below wakes its held polls, which answer
    // 401, and a second request to end it gets 401 as well.
    link->stage = CloudLink::Stage::ended;
  }
  state.changed.notify_all();
  answer(res, 200, Json::object());
}

Handler with_state(void (*handle)(CloudState&, const httplib::Request&, httplib::Response&),
                   CloudState& state) {
  return [handle, &state](const httplib::Request& req, httplib::Response& res) { handle(state, req, res); };
}

}  // namespace

// Each group matches a single path segment: matches[1] is the link's id and matches[2] the id of
// the call or skill file. The handlers keep a reference to the state, which must outlive the
// server's use of them.
void add_agent_routes(httplib::Server& server, CloudState& state) {
  const std::string base(prefix);
  server.Post(base + "/start", endpoint(state, Endpoint::start, with_state(handle_start, state)));
  server.Post(base + "/([^/]+)/poll", endpoint(state, Endpoint::poll, with_state(handle_poll, state)));
  server.Post(base + "/([^/]+)/calls/([^/]+)/result",
              endpoint(state, Endpoint::result, with_state(handle_result, state)));
  server.Get(base + "/([^/]+)/skill-files/([^/]+)",
             endpoint(state, Endpoint::skill_file, with_state(handle_skill_file, state)));
  server.Delete(base + "/([^/]+)", endpoint(state, Endpoint::end, with_state(handle_end, state)));
}

}  // namespace orvanta::tools
