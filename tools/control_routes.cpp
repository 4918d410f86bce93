/*
 * Lets a test steer and inspect the cloud over HTTP, turning each request into a call on
 * StandInCloud and its outcome into a JSON answer. Bodies go through helpers that parse them and,
 * on failure, answer 400 themselves, so a route simply returns when it gets nothing back. Pending
 * pairings are addressed by their code, and existing links by the id in the path. This code takes
 * no lock and holds no state of its own beyond the starting moment against which arrivals are
 * measured.
 */
#include "control_routes.hpp"

#include <algorithm>

namespace orvanta::tools {
namespace {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Bounds how long a request for results may block: timeout_ms=90000 is cut to 60000.
constexpr std::int64_t longest_wait_ms = 60'000;

void answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void answer_detail(httplib::Response& res, int status, std::string_view detail) {
  answer(res, status, Json{{"detail", detail}});
}

void answer_done(httplib::Response& res, bool done, std::string_view not_found) {
  if (done) {
    answer(res, 200, Json::object());
  } else {
    answer_detail(res, 404, not_found);
  }
}

// An empty result means that the 400 has already been written, so the caller must return without
// answering again. Any JSON value is accepted here, null included.
std::optional<Json> json_body(const httplib::Request& req, httplib::Response& res) {
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    answer_detail(res, 400, "The body is not JSON.");
    return std::nullopt;
  }
  return body;
}

// The same contract as json_body. The check also matters to callers because value() on the result
// works only for an object.
std::optional<Json> object_body(const httplib::Request& req, httplib::Response& res) {
  auto body = json_body(req, res);
  if (body && !body->is_object()) {
    answer_detail(res, 400, "The body is not a JSON object.");
    return std::nullopt;
  }
  return body;
}

// A member that is missing and one that is not text both come back empty, so the caller treats
// them like an empty or unknown name.
std::string text_member(const Json& body, const char* name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::int64_t number_param(const httplib::Request& req, const char* name, std::int64_t fallback) {
  if (!req.has_param(name)) return fallback;
  const std::string text = req.get_param_value(name);
  // Nine digits at most keep the number well within range. Anything else, such as "-5" or "1s",
  // silently gives the fallback and not an error.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fallback;
  }
  return std::stoll(text);
}

Json link_json(const LinkInfo& link) {
  return Json{{"id", link.id},
              {"code", link.code},
              {"state", link.state},
              {"pairing_request", link.pairing_request},
              {"agent", {{"name", link.agent_name}, {"label", link.agent_label}}},
              {"status", link.last_status},
              {"most_held_polls", link.most_held_polls}};
}

Json requests_json(const StandInCloud& cloud, std::chrono::steady_clock::time_point started) {
  Json counts = Json::object();
  // Each endpoint is listed, even with a count of 0, so a reader need not handle missing members.
  for (std::size_t i = 0; i < endpoint_count; ++i) {
    const auto endpoint = static_cast<Endpoint>(i);
    counts[std::string(endpoint_name(endpoint))] = cloud.request_count(endpoint);
  }
  Json list = Json::array();
  for (const auto& record : cloud.requests()) {
    Json headers = Json::array();
    // Headers are written as pairs in an array, because an object could hold only one value for a
    // header that was sent twice.
    for (const auto& [name, value] : record.headers) headers.push_back(Json::array({name, value}));
    list.push_back(
        Json{{"endpoint", endpoint_name(record.endpoint)},
             {"method", record.method},
             {"target", record.target},
             {"headers", headers},
             {"arrived_us",
              std::chrono::duration_cast<std::chrono::microseconds>(record.arrived - started).count()}});
  }
  return Json{{"counts", counts}, {"requests", list}};
}

// Has no full stop because its users end it differently: one goes on to list the kinds and shapes,
// the other adds the stop.
constexpr std::string_view endpoint_names_sentence =
    "Name an endpoint (start, poll, result, skill-file, end)";

// {"endpoint", "kind", "count", "status", "body", "shape", "delay_ms", "size"}; see tools/README.md.
void inject_fault(StandInCloud& cloud, const httplib::Request& req, httplib::Response& res) {
  const auto body = object_body(req, res);
  if (!body) return;
  const auto endpoint = endpoint_from_name(text_member(*body, "endpoint"));
  const auto kind = fault_kind_from_name(text_member(*body, "kind"));
  // Leaving the shape out means `whole`, but a shape that is present and not text becomes an empty
  // name, which matches none and is answered with 400.
  const std::string shape_name = body->contains("shape") ? text_member(*body, "shape") : "whole";
  const auto shape = fault_shape_from_name(shape_name);
  if (!endpoint || !kind || !shape) {
    answer_detail(res, 400,
                  std::string(endpoint_names_sentence) +
                      ", a kind (status, delay, broken-body, oversized-body, drop, hold, empty-objects) and "
                      "optionally a shape (whole, breaks-off, slow, oversized, not-json).");
    return;
  }
  Fault fault;
  fault.kind = *kind;
  fault.shape = *shape;
  // Members that are left out take these defaults: status 500, no delay, the size that Fault
  // starts with, and a count of 1.
  fault.status = body->value("status", 500);
  if (const auto text = body->find("body"); text != body->end()) {
    // A text is sent as its bare characters, so "oops" goes out without quotes and need not be
    // JSON. Any other value is written out as JSON.
    fault.body = text->is_string() ? text->get<std::string>() : text->dump();
  }
  fault.delay = std::chrono::milliseconds(body->value("delay_ms", std::int64_t{0}));
  fault.size = body->value("size", fault.size);
  cloud.inject_fault(*endpoint, std::move(fault), body->value("count", 1));
  answer(res, 200, Json::object());
}

}  // namespace

// The routes keep a reference to the cloud, which must outlive the server's use of them.
void add_control_routes(httplib::Server& server, StandInCloud& cloud) {
  // Arrivals are given as microseconds since this moment, the same clock for every request.
  const auto started = std::chrono::steady_clock::now();
  server.Post("/control/stop", [&cloud](const httplib::Request&, httplib::Response& res) {
    answer_done(res, cloud.ask_to_stop(), "This cloud is not ended from outside.");
  });
  server.Get("/control/links", [&cloud](const httplib::Request&, httplib::Response& res) {
    Json list = Json::array();
    for (const auto& link : cloud.links()) list.push_back(link_json(link));
    answer(res, 200, list);
  });
  server.Post("/control/confirm", [&cloud](const httplib::Request& req, httplib::Response& res) {
    if (const auto body = object_body(req, res)) {
      answer_done(
          res,
          cloud.confirm(text_member(*body, "code"), text_member(*body, "name"), text_member(*body, "label")),
          "No pending pairing has that code.");
    }
  });
  server.Post("/control/refuse", [&cloud](const httplib::Request& req, httplib::Response& res) {
    if (const auto body = object_body(req, res)) {
      answer_done(res, cloud.refuse(text_member(*body, "code"), text_member(*body, "message")),
                  "No pending pairing has that code.");
    }
  });
  server.Post("/control/expire", [&cloud](const httplib::Request& req, httplib::Response& res) {
    if (const auto body = object_body(req, res)) {
      answer_done(res, cloud.expire(text_member(*body, "code")), "No pending pairing has that code.");
    }
  });
  server.Post("/control/links/([^/]+)/unpair", [&cloud](const httplib::Request& req, httplib::Response& res) {
    answer_done(res, cloud.unpair(req.matches[1].str()), "There is no such link.");
  });
  server.Post("/control/links/([^/]+)/calls", [&cloud](const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req, res);
    if (!body) return;
    // A single call is wrapped so that both forms take the same loop. An empty array queues
    // nothing and is answered with 200, whatever the link's id.
    Json calls = body->is_array() ? std::move(*body) : Json::array({std::move(*body)});
    bool known = true;
    for (auto& call : calls) {
      // The call to queue_call stands left of the `&&` on purpose: the other way round, the first
      // failure would keep the remaining calls from being tried.
      known = cloud.queue_call(req.matches[1].str(), std::move(call)) && known;
    }
    answer_done(res, known, "There is no such link.");
  });
  server.Post("/control/links/([^/]+)/cancel", [&cloud](const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req, res);
    if (!body) return;
    Json ids = body->is_array() ? std::move(*body) : Json::array({std::move(*body)});
    // The ids are checked as a whole before the first is cancelled, so a bad entry leaves nothing
    // half done, and the loop below can read each one as text.
    if (!std::all_of(ids.begin(), ids.end(), [](const Json& id) { return id.is_string(); })) {
      answer_detail(res, 400, "Give a call id or an array of call ids.");
      return;
    }
    bool known = true;
    for (const auto& id : ids) {
      known = cloud.cancel_call(req.matches[1].str(), id.get<std::string>()) && known;
    }
    answer_done(res, known, "There is no such link.");
  });
  server.Post("/control/offers/(programs|skills)",
              [&cloud](const httplib::Request& req, httplib::Response& res) {
                auto body = json_body(req, res);
                if (!body) return;
                // The route's pattern admits only the two names, so whatever is not "programs" is
                // "skills".
                const bool set = req.matches[1] == "programs" ? cloud.set_program_offers(std::move(*body))
                                                              : cloud.set_skill_offers(std::move(*body));
                if (set) {
                  answer(res, 200, Json::object());
                } else {
                  answer_detail(res, 400, "Offers are a JSON array, or null to send none.");
                }
              });
  server.Post("/control/skill-files", [&cloud](const httplib::Request& req, httplib::Response& res) {
    std::string id = req.get_param_value("id");
    // An absent id reads as empty, and the cloud then chooses one. The answer names the id in
    // either case, and the request's body is the file's content as it stands.
    if (id.empty()) {
      id = cloud.add_skill_file(req.body);
    } else {
      cloud.add_skill_file(id, req.body);
    }
    answer(res, 200, Json{{"id", id}});
  });
  server.Get("/control/results/([^/]+)", [&cloud](const httplib::Request& req, httplib::Response& res) {
    // Without parameters both the count and the timeout are passed on as 0.
    const auto count = static_cast<std::size_t>(number_param(req, "count", 0));
    const auto timeout = std::min(number_param(req, "timeout_ms", 0), longest_wait_ms);
    Json list = Json::array();
    for (auto& result :
         cloud.wait_for_results(req.matches[1].str(), count, std::chrono::milliseconds(timeout))) {
      list.push_back(std::move(result));
    }
    answer(res, 200, list);
  });
  server.Post("/control/faults", [&cloud](const httplib::Request& req, httplib::Response& res) {
    inject_fault(cloud, req, res);
  });
  server.Delete("/control/faults", [&cloud](const httplib::Request&, httplib::Response& res) {
    cloud.clear_faults();
    answer(res, 200, Json::object());
  });
  server.Post("/control/faults/release", [&cloud](const httplib::Request& req, httplib::Response& res) {
    const auto body = object_body(req, res);
    if (!body) return;
    // A missing endpoint reads as an empty name, which matches none, so it gets the same 400 as an
    // unknown one.
    const auto endpoint = endpoint_from_name(text_member(*body, "endpoint"));
    if (!endpoint) {
      answer_detail(res, 400, std::string(endpoint_names_sentence) + ".");
      return;
    }
    cloud.release_held(*endpoint, body->value("count", 1));
    answer(res, 200, Json::object());
  });
  // The starting moment is captured by value because it is a local variable, gone by the time a
  // request arrives.
  server.Get("/control/requests", [&cloud, started](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, requests_json(cloud, started));
  });
}

}  // namespace orvanta::tools
