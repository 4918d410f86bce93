// The stand-in cloud for the Windows build's tests: the same class, steering the stand-in-cloud
// program of this machine (the Linux build's, run by Wine as a program of the host) through its
// /control/ endpoints. Each object starts a cloud of its own on a free port and ends it when it
// goes away, so tests stay as apart as with the cloud in the test's own process.
#include <curl/curl.h>
#include <windows.h>
#include <winsock2.h>

#include <mutex>
#include <thread>

#include "stand_in_cloud.hpp"

namespace orvanta::tools {
namespace {

using namespace std::chrono_literals;

// A cloud that a test forgot to end goes on its own after this long.
constexpr std::string_view kLongestLife = "900";

struct Answer {
  long status = 0;  // 0: no answer
  std::string body;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// A port that nobody listens on now, from the system.
int free_port() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  int port = 0;
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock != INVALID_SOCKET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port = ntohs(address.sin_port);
    }
    ::closesocket(sock);
  }
  WSACleanup();
  return port;
}

// The program's path and the port are ASCII.
std::wstring wide(std::string_view text) {
  std::wstring out;
  for (const char c : text) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

std::string escaped(std::string_view text) {
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::vector<Json> json_list(const Answer& answer) {
  if (answer.status != 200) return {};
  Json list = Json::parse(answer.body, nullptr, false);
  if (!list.is_array()) return {};
  return std::vector<Json>(list.begin(), list.end());
}

}  // namespace

struct StandInCloud::Server {
  std::mutex lifecycle;  // start and stop, one at a time
  bool started = false;
  bool stopped = false;
  std::string base_url;
  std::chrono::steady_clock::time_point started_at;  // what the cloud's arrival times count from

  Answer call(const char* method, const std::string& target, const std::string& body = {},
              const char* content_type = "application/json") const {
    Answer answer;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return answer;
    const std::string url = base_url + target;
    curl_slist* headers = curl_slist_append(nullptr, (std::string("Content-Type: ") + content_type).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 90L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (std::string_view(method) != "GET") {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (curl_easy_perform(curl) == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
  }

  bool done(const char* method, const std::string& target, const Json& body = Json::object()) const {
    return call(method, target, body.dump()).status == 200;
  }

  Json requests_answer() const {
    const Answer answer = call("GET", "/control/requests");
    Json body = answer.status == 200 ? Json::parse(answer.body, nullptr, false) : Json();
    return body.is_object() ? body : Json::object();
  }
};

StandInCloud::StandInCloud() : server_(std::make_unique<Server>()) {}

StandInCloud::~StandInCloud() { stop(); }

std::optional<std::string> StandInCloud::start(int port) {
  std::lock_guard lifecycle(server_->lifecycle);
  if (server_->started || server_->stopped) return std::nullopt;
  if (port == 0) port = free_port();
  if (port <= 0) return std::nullopt;
  // Wine runs a program of the host when it is given one; `timeout` ends a cloud left behind.
  std::wstring command = L"/usr/bin/timeout " + wide(kLongestLife) + L" \"" +
                         wide(ORVANTA_NATIVE_STAND_IN_CLOUD) + L"\" --port " + std::to_wstring(port);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  server_->base_url = "http://127.0.0.1:" + std::to_string(port);
  server_->started_at = std::chrono::steady_clock::now();
  for (int tries = 0; tries < 500; ++tries) {
    if (server_->call("GET", "/control/links").status == 200) {
      server_->started = true;
      return server_->base_url;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

void StandInCloud::stop() {
  std::lock_guard lifecycle(server_->lifecycle);
  if (server_->stopped) return;
  server_->stopped = true;
  if (!server_->started) return;
  server_->done("POST", "/control/stop");
  // Gone once nothing answers on its port any more.
  for (int tries = 0; tries < 500 && server_->call("GET", "/control/links").status != 0; ++tries) {
    std::this_thread::sleep_for(10ms);
  }
}

void StandInCloud::when_asked_to_stop(std::function<void()>) {}

bool StandInCloud::ask_to_stop() { return false; }

std::string StandInCloud::base_url() const {
  std::lock_guard lifecycle(server_->lifecycle);
  return server_->base_url;
}

bool StandInCloud::confirm(std::string_view code, std::string_view agent_name, std::string_view agent_label) {
  return server_->done("POST", "/control/confirm",
                       Json{{"code", code}, {"name", agent_name}, {"label", agent_label}});
}

bool StandInCloud::refuse(std::string_view code, std::string_view message) {
  return server_->done("POST", "/control/refuse", Json{{"code", code}, {"message", message}});
}

bool StandInCloud::expire(std::string_view code) {
  return server_->done("POST", "/control/expire", Json{{"code", code}});
}

bool StandInCloud::unpair(std::string_view link_id) {
  return server_->done("POST", "/control/links/" + escaped(link_id) + "/unpair");
}

bool StandInCloud::set_program_offers(Json offers) {
  return server_->done("POST", "/control/offers/programs", offers);
}

bool StandInCloud::set_skill_offers(Json offers) {
  return server_->done("POST", "/control/offers/skills", offers);
}

std::string StandInCloud::add_skill_file(std::string bytes) {
  const Answer answer = server_->call("POST", "/control/skill-files", bytes, "application/octet-stream");
  const Json body = Json::parse(answer.body, nullptr, false);
  return body.is_object() ? body.value("id", std::string()) : std::string();
}

void StandInCloud::add_skill_file(std::string id, std::string bytes) {
  server_->call("POST", "/control/skill-files?id=" + escaped(id), bytes, "application/octet-stream");
}

bool StandInCloud::queue_call(std::string_view link_id, Json call) {
  return server_->done("POST", "/control/links/" + escaped(link_id) + "/calls", call);
}

bool StandInCloud::cancel_call(std::string_view link_id, std::string call_id) {
  return server_->done("POST", "/control/links/" + escaped(link_id) + "/cancel", Json(call_id));
}

std::vector<Json> StandInCloud::results(std::string_view call_id) const {
  return json_list(server_->call("GET", "/control/results/" + escaped(call_id)));
}

std::vector<Json> StandInCloud::wait_for_results(std::string_view call_id, std::size_t count,
                                                 std::chrono::milliseconds timeout) const {
  return json_list(server_->call("GET", "/control/results/" + escaped(call_id) +
                                            "?count=" + std::to_string(count) +
                                            "&timeout_ms=" + std::to_string(timeout.count())));
}

void StandInCloud::inject_fault(Endpoint endpoint, Fault fault, int count) {
  server_->done("POST", "/control/faults",
                Json{{"endpoint", endpoint_name(endpoint)},
                     {"kind", fault_kind_name(fault.kind)},
                     {"count", count},
                     {"status", fault.status},
                     {"body", fault.body},
                     {"shape", fault_shape_name(fault.shape)},
                     {"delay_ms", fault.delay.count()},
                     {"size", fault.size}});
}

void StandInCloud::clear_faults() { server_->call("DELETE", "/control/faults"); }

void StandInCloud::release_held(Endpoint endpoint, int count) {
  server_->done("POST", "/control/faults/release",
                Json{{"endpoint", endpoint_name(endpoint)}, {"count", count}});
}

std::size_t StandInCloud::request_count(Endpoint endpoint) const {
  const Json counts = server_->requests_answer().value("counts", Json::object());
  return counts.value(std::string(endpoint_name(endpoint)), std::size_t{0});
}

bool StandInCloud::wait_for_requests(Endpoint endpoint, std::size_t count,
                                     std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (request_count(endpoint) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::vector<RequestRecord> StandInCloud::requests() const {
  std::vector<RequestRecord> records;
  for (const Json& item : server_->requests_answer().value("requests", Json::array())) {
    RequestRecord record;
    record.endpoint = endpoint_from_name(item.value("endpoint", std::string())).value_or(Endpoint::start);
    record.arrived =
        server_->started_at + std::chrono::microseconds(item.value("arrived_us", std::int64_t{0}));
    record.method = item.value("method", std::string());
    record.target = item.value("target", std::string());
    for (const Json& header : item.value("headers", Json::array())) {
      if (header.is_array() && header.size() == 2 && header[0].is_string() && header[1].is_string()) {
        record.headers.emplace_back(header[0].get<std::string>(), header[1].get<std::string>());
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<LinkInfo> StandInCloud::links() const {
  std::vector<LinkInfo> links;
  for (const Json& item : json_list(server_->call("GET", "/control/links"))) {
    LinkInfo link;
    link.id = item.value("id", std::string());
    link.code = item.value("code", std::string());
    link.state = item.value("state", std::string());
    link.pairing_request = item.value("pairing_request", Json());
    const Json agent = item.value("agent", Json::object());
    if (agent.is_object()) {
      link.agent_name = agent.value("name", std::string());
      link.agent_label = agent.value("label", std::string());
    }
    link.last_status = item.value("status", Json());
    link.most_held_polls = item.value("most_held_polls", std::size_t{0});
    links.push_back(std::move(link));
  }
  return links;
}

Json StandInCloud::paired_links() const { return Json::array(); }

bool StandInCloud::take_paired_links(const Json&) { return false; }

}  // namespace orvanta::tools
