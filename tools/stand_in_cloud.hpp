// A stand-in for Orvanta Cloud: a small HTTP server on 127.0.0.1 that speaks the agent-link API
// (start pairing, long poll, call results, skill files, end link) and is steered from the other
// side by tests (these methods) or by a person (the /control/ endpoints, see tools/README.md).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta::tools {

using Json = nlohmann::ordered_json;

// The agent-side endpoints, as counted and as faults are aimed at them.
enum class Endpoint { start, poll, result, skill_file, end };
inline constexpr std::size_t endpoint_count = 5;
std::string_view endpoint_name(Endpoint endpoint);  // "start", "poll", "result", "skill-file", "end"
std::optional<Endpoint> endpoint_from_name(std::string_view name);

// What a faulted request gets instead of its normal handling. Except for `delay` and `hold`, a
// faulted request changes nothing in the cloud's state (a faulted poll hands out no calls, a
// faulted result is not recorded).
struct Fault {
  enum class Kind {
    status,          // answer `status` with `body` (content type application/json), sent as `shape` says
    delay,           // wait `delay`, then handle the request as usual
    broken_body,     // answer 200 with a body that is not JSON
    oversized_body,  // answer 200 with a JSON string of exactly `size` bytes
    drop,            // close the connection without answering
    hold,            // keep the request until release_held() lets it go, then handle it as usual
    empty_objects,   // answer 200 with a paired poll answer of exactly `size` bytes: calls of `{}` only
  };
  // How the body of a `status` answer goes out. Answers 204 and 304 never carry a body.
  enum class Shape {
    whole,       // `body` as it stands
    breaks_off,  // the head announces more than `body`; half of `body` is sent, then the connection closes
    slow,        // the head at once, `body` only after `delay`
    oversized,   // {"detail": "Too much.", "padding": "xxx..."} of exactly `size` bytes
    not_json,    // a body that is not JSON
  };
  Kind kind = Kind::status;
  int status = 500;
  std::string body;
  Shape shape = Shape::whole;
  std::chrono::milliseconds delay{0};
  std::size_t size = 5'242'881;  // one byte more than a skill file may have
};
std::optional<Fault::Kind> fault_kind_from_name(std::string_view name);
std::optional<Fault::Shape> fault_shape_from_name(std::string_view name);  // "whole", "breaks-off", ...
std::string_view fault_kind_name(Fault::Kind kind);
std::string_view fault_shape_name(Fault::Shape shape);

// An answer with `status` and `body`; a fault of another kind with its defaults.
inline Fault status_fault(int status, std::string body = {}) {
  Fault fault;
  fault.kind = Fault::Kind::status;
  fault.status = status;
  fault.body = std::move(body);
  return fault;
}
inline Fault fault_of(Fault::Kind kind) {
  Fault fault;
  fault.kind = kind;
  return fault;
}

// One agent-side request as it arrived.
struct RequestRecord {
  Endpoint endpoint = Endpoint::start;
  std::chrono::steady_clock::time_point arrived;  // when its head had been read
  std::string method;
  std::string target;                                        // path and query
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, sorted by name

  bool has_header(std::string_view name) const;     // name compared without regard to case
  std::string header(std::string_view name) const;  // the first value, or empty
};

// One link as the cloud knows it.
struct LinkInfo {
  std::string id;
  std::string code;
  std::string state;     // "pending", "paired", "refused", "expired" or "ended"
  Json pairing_request;  // the body of the start request
  std::string agent_name;
  std::string agent_label;
  Json last_status;                 // the `status` of the last poll; null before the first one
  std::size_t most_held_polls = 0;  // the most polls of the link the cloud held at once
};

class StandInCloud {
 public:
  StandInCloud();
  ~StandInCloud();  // stops
  StandInCloud(const StandInCloud&) = delete;
  StandInCloud& operator=(const StandInCloud&) = delete;

  // Binds 127.0.0.1 on `port` (0: an ephemeral port) and serves on a thread of its own. Returns the
  // base address "http://127.0.0.1:PORT", or nothing when the port cannot be bound or it was
  // started before.
  std::optional<std::string> start(int port = 0);
  // Ends every held request and joins the server's threads. Safe to call more than once.
  void stop();
  std::string base_url() const;

  // What `POST /control/stop` does: the program that serves the cloud sets it (before start) to
  // end itself; without it the route answers 404. A test in another process ends its cloud so.
  void when_asked_to_stop(std::function<void()> stop);
  bool ask_to_stop();

  // Pairing, by the code the agent shows (compared without regard to case, hyphens and blanks).
  // Each returns false when no pending link has that code.
  bool confirm(std::string_view code, std::string_view agent_name, std::string_view agent_label);
  bool refuse(std::string_view code, std::string_view message);
  bool expire(std::string_view code);
  // Ends a link from the cloud's side: its next request is answered 401. False for an unknown id.
  bool unpair(std::string_view link_id);

  // Offers sent with every paired poll answer from now on, to every link; a JSON array, or null to
  // stop sending the member. Anything else is refused with false.
  bool set_program_offers(Json offers);
  bool set_skill_offers(Json offers);

  // Skill-file contents served by GET .../skill-files/{id}. The first form files them under their
  // SHA-256 (64 lower-case hex digits) and returns it.
  std::string add_skill_file(std::string bytes);
  void add_skill_file(std::string id, std::string bytes);

  // Calls (any JSON value, passed on unchanged) handed out once each by a paired poll answer;
  // cancelled ids likewise. Like a server that cannot tell that a client went away, a call queued
  // while a poll of the link is held is handed to the oldest held poll at once, and that poll
  // answers with it even if nobody reads the answer any more. False for an unknown link id.
  bool queue_call(std::string_view link_id, Json call);
  bool cancel_call(std::string_view link_id, std::string call_id);

  // Result bodies posted for a call id, in arrival order.
  std::vector<Json> results(std::string_view call_id) const;
  // Waits until `count` results for the call id arrived, the time-out ran out or the cloud stopped;
  // returns what arrived.
  std::vector<Json> wait_for_results(std::string_view call_id, std::size_t count,
                                     std::chrono::milliseconds timeout) const;

  // The next `count` requests of that endpoint get the fault (after any faults queued before).
  void inject_fault(Endpoint endpoint, Fault fault, int count = 1);
  // Forgets every fault not yet used, of every endpoint.
  void clear_faults();
  // Lets the `count` oldest requests of that endpoint that a `hold` fault keeps go on.
  void release_held(Endpoint endpoint, int count = 1);

  std::size_t request_count(Endpoint endpoint) const;
  // True when at least `count` requests of that endpoint arrived before the time-out.
  bool wait_for_requests(Endpoint endpoint, std::size_t count, std::chrono::milliseconds timeout) const;
  std::vector<RequestRecord> requests() const;

  std::vector<LinkInfo> links() const;  // in the order they were started

  // The paired links as a JSON array (id, secret hash, pairing request, agent), and the same
  // array taken back by a cloud started later, so that an agent paired with an earlier run of the
  // stand-in cloud on the same port finds its link again. take_paired_links refuses (false) what
  // is not such an array.
  Json paired_links() const;
  bool take_paired_links(const Json& links);

  struct Server;  // the HTTP server, its thread and the state

 private:
  std::unique_ptr<Server> server_;
};

}  // namespace orvanta::tools
