#include "stand_in_cloud.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "agent_routes.hpp"
#include "cloud_state.hpp"
#include "control_routes.hpp"

namespace orvanta::tools {
namespace {

constexpr std::size_t server_threads = 256;

}  // namespace

struct StandInCloud::Server {
  CloudState state;
  httplib::Server http;
  std::thread listener;
  std::mutex lifecycle;  // start and stop, one at a time
  bool started = false;
  std::string base_url;              // written once by start, before it returns
  std::function<void()> stop_asked;  // set before start, or never
};

StandInCloud::StandInCloud() : server_(std::make_unique<Server>()) {}

StandInCloud::~StandInCloud() { stop(); }

std::optional<std::string> StandInCloud::start(int port) {
  std::lock_guard lifecycle(server_->lifecycle);
  if (server_->started || server_->state.stopping) return std::nullopt;
  httplib::Server& http = server_->http;
  http.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
  // The library's default also sets SO_REUSEPORT, which would let a second cloud share a busy port.
  int listening = -1;
  http.set_socket_options([&listening](socket_t sock) {
    listening = sock;
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Answers go out in several small writes; without this the peer's delayed ACK stalls each
    // answer on a kept-open connection by about 40 ms. Accepted sockets inherit it.
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // Idle kept-alive connections hold a server thread until this runs out; stop waits for them.
  http.set_keep_alive_timeout(1);
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 400;
    res.set_content(R"({"detail":"The request could not be read."})", "application/json");
  });
  add_agent_routes(http, server_->state);
  add_control_routes(http, *this);
  const int bound =
      port == 0 ? http.bind_to_any_port("127.0.0.1") : (http.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return std::nullopt;
  // The library listens with a backlog of 5: an agent that posts many results at once would have
  // its connections dropped and retried by the kernel a second later.
  if (listening >= 0) ::listen(listening, 1024);
  server_->started = true;
  server_->base_url = "http://127.0.0.1:" + std::to_string(bound);
  server_->listener = std::thread([&http] {
    // The server writes without MSG_NOSIGNAL; a peer that went away (an abandoned poll, a dropped
    // connection) must fail the write, not end the process. Its worker threads, made by
    // listen_after_bind on this thread, inherit the mask.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    http.listen_after_bind();
  });
  // The library's stop() does nothing before the listener has started, so a stop() right after
  // start() would leave the listener running for ever: start() returns once it is listening.
  for (int waited_ms = 0; !http.is_running() && waited_ms < 5000; ++waited_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return server_->base_url;
}

void StandInCloud::stop() {
  std::lock_guard lifecycle(server_->lifecycle);
  {
    std::lock_guard lock(server_->state.mutex);
    server_->state.stopping = true;
  }
  server_->state.changed.notify_all();
  if (server_->listener.joinable()) {
    server_->http.stop();
    server_->listener.join();
  }
}

void StandInCloud::when_asked_to_stop(std::function<void()> stop) { server_->stop_asked = std::move(stop); }

bool StandInCloud::ask_to_stop() {
  if (!server_->stop_asked) return false;
  server_->stop_asked();
  return true;
}

std::string StandInCloud::base_url() const {
  std::lock_guard lifecycle(server_->lifecycle);
  return server_->base_url;
}

bool StandInCloud::confirm(std::string_view code, std::string_view agent_name, std::string_view agent_label) {
  CloudState& state = server_->state;
  {
    std::lock_guard lock(state.mutex);
    CloudLink* link = state.find_pending(code, Clock::now());
    if (link == nullptr) return false;
    link->stage = CloudLink::Stage::paired;
    link->agent_name = agent_name;
    link->agent_label = agent_label;
  }
  state.changed.notify_all();
  return true;
}

bool StandInCloud::refuse(std::string_view code, std::string_view message) {
  CloudState& state = server_->state;
  {
    std::lock_guard lock(state.mutex);
    CloudLink* link = state.find_pending(code, Clock::now());
    if (link == nullptr) return false;
    link->stage = CloudLink::Stage::refused;
    link->refusal = message;
  }
  state.changed.notify_all();
  return true;
}

bool StandInCloud::expire(std::string_view code) {
  CloudState& state = server_->state;
  {
    std::lock_guard lock(state.mutex);
    CloudLink* link = state.find_pending(code, Clock::now());
    if (link == nullptr) return false;
    link->stage = CloudLink::Stage::expired;
  }
  state.changed.notify_all();
  return true;
}

bool StandInCloud::unpair(std::string_view link_id) {
  CloudState& state = server_->state;
  {
    std::lock_guard lock(state.mutex);
    CloudLink* link = state.find_link(link_id, Clock::now());
    if (link == nullptr) return false;
    link->stage = CloudLink::Stage::ended;
  }
  state.changed.notify_all();
  return true;
}

namespace {

bool set_offers(CloudState& state, std::optional<Json> CloudState::*offers, Json value) {
  if (!value.is_array() && !value.is_null()) return false;
  {
    std::lock_guard lock(state.mutex);
    state.*offers = value.is_null() ? std::nullopt : std::optional<Json>(std::move(value));
    ++state.offer_generation;
  }
  state.changed.notify_all();
  return true;
}

}  // namespace

bool StandInCloud::set_program_offers(Json offers) {
  return set_offers(server_->state, &CloudState::program_offers, std::move(offers));
}

bool StandInCloud::set_skill_offers(Json offers) {
  return set_offers(server_->state, &CloudState::skill_offers, std::move(offers));
}

std::string StandInCloud::add_skill_file(std::string bytes) {
  std::string id = sha256_hex(bytes);
  add_skill_file(id, std::move(bytes));
  return id;
}

void StandInCloud::add_skill_file(std::string id, std::string bytes) {
  std::lock_guard lock(server_->state.mutex);
  server_->state.skill_files[std::move(id)] = std::move(bytes);
}

namespace {

// Hands a call or a cancelled id to the oldest held poll of a paired link, else queues it for the
// next poll. The cloud cannot tell whether the client of a held poll still listens.
template <typename T>
bool hand_to_link(CloudState& state, std::string_view link_id, T item, std::vector<T> HeldPoll::*held_list,
                  std::deque<T> CloudLink::*queue_list) {
  {
    std::lock_guard lock(state.mutex);
    CloudLink* link = state.find_link(link_id, Clock::now());
    if (link == nullptr) return false;
    if (link->stage == CloudLink::Stage::paired && !link->held.empty()) {
      (link->held.front()->*held_list).push_back(std::move(item));
    } else {
      (link->*queue_list).push_back(std::move(item));
    }
  }
  state.changed.notify_all();
  return true;
}

}  // namespace

bool StandInCloud::queue_call(std::string_view link_id, Json call) {
  return hand_to_link(server_->state, link_id, std::move(call), &HeldPoll::calls, &CloudLink::calls);
}

bool StandInCloud::cancel_call(std::string_view link_id, std::string call_id) {
  return hand_to_link(server_->state, link_id, std::move(call_id), &HeldPoll::cancelled,
                      &CloudLink::cancelled);
}

std::vector<Json> StandInCloud::results(std::string_view call_id) const {
  return wait_for_results(call_id, 0, std::chrono::milliseconds(0));
}

std::vector<Json> StandInCloud::wait_for_results(std::string_view call_id, std::size_t count,
                                                 std::chrono::milliseconds timeout) const {
  CloudState& state = server_->state;
  std::unique_lock lock(state.mutex);
  const auto arrived = [&] {
    const auto found = state.results.find(call_id);
    return found == state.results.end() ? std::size_t{0} : found->second.size();
  };
  state.changed.wait_for(lock, timeout, [&] { return state.stopping || arrived() >= count; });
  const auto found = state.results.find(call_id);
  return found == state.results.end() ? std::vector<Json>{} : found->second;
}

void StandInCloud::inject_fault(Endpoint endpoint, Fault fault, int count) {
  if (count <= 0) return;
  std::lock_guard lock(server_->state.mutex);
  server_->state.faults[endpoint_index(endpoint)].push_back(QueuedFault{std::move(fault), count});
}

void StandInCloud::clear_faults() {
  std::lock_guard lock(server_->state.mutex);
  for (auto& queue : server_->state.faults) queue.clear();
}

void StandInCloud::release_held(Endpoint endpoint, int count) {
  if (count <= 0) return;
  {
    std::lock_guard lock(server_->state.mutex);
    server_->state.hold_released[endpoint_index(endpoint)] += static_cast<std::uint64_t>(count);
  }
  server_->state.changed.notify_all();
}

std::size_t StandInCloud::request_count(Endpoint endpoint) const {
  std::lock_guard lock(server_->state.mutex);
  return server_->state.counts[endpoint_index(endpoint)];
}

bool StandInCloud::wait_for_requests(Endpoint endpoint, std::size_t count,
                                     std::chrono::milliseconds timeout) const {
  CloudState& state = server_->state;
  std::unique_lock lock(state.mutex);
  const auto arrived = [&] { return state.counts[endpoint_index(endpoint)] >= count; };
  state.changed.wait_for(lock, timeout, [&] { return state.stopping || arrived(); });
  return arrived();
}

std::vector<RequestRecord> StandInCloud::requests() const {
  std::lock_guard lock(server_->state.mutex);
  return server_->state.requests;
}

std::vector<LinkInfo> StandInCloud::links() const {
  CloudState& state = server_->state;
  std::lock_guard lock(state.mutex);
  const auto now = Clock::now();
  std::vector<LinkInfo> out;
  for (auto& link : state.links) {
    expire_if_due(link, now);
    out.push_back(LinkInfo{link.id, link.code, std::string(stage_name(link.stage)), link.pairing_request,
                           link.agent_name, link.agent_label, link.last_status, link.most_held});
  }
  return out;
}

Json StandInCloud::paired_links() const {
  CloudState& state = server_->state;
  std::lock_guard lock(state.mutex);
  Json out = Json::array();
  for (const CloudLink& link : state.links) {
    if (link.stage != CloudLink::Stage::paired) continue;
    out.push_back(Json{{"id", link.id},
                       {"secret_hash", link.secret_hash},
                       {"pairing_request", link.pairing_request},
                       {"agent_name", link.agent_name},
                       {"agent_label", link.agent_label}});
  }
  return out;
}

bool StandInCloud::take_paired_links(const Json& links) {
  if (!links.is_array()) return false;
  for (const Json& kept : links) {
    if (!kept.is_object() || !kept.contains("id") || !kept["id"].is_string() ||
        !kept.contains("secret_hash") || !kept["secret_hash"].is_string()) {
      return false;
    }
  }
  CloudState& state = server_->state;
  {
    std::lock_guard lock(state.mutex);
    for (const Json& kept : links) {
      CloudLink& link = state.links.emplace_back();
      link.id = kept["id"].get<std::string>();
      link.secret_hash = kept["secret_hash"].get<std::string>();
      link.pairing_request = kept.value("pairing_request", Json());
      const auto text = [&kept](const char* name) {
        return kept.contains(name) && kept[name].is_string() ? kept[name].get<std::string>() : std::string();
      };
      link.agent_name = text("agent_name");
      link.agent_label = text("agent_label");
      link.stage = CloudLink::Stage::paired;
    }
  }
  state.changed.notify_all();
  return true;
}

}  // namespace orvanta::tools
