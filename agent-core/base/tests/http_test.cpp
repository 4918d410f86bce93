#include "base/http.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <httplib.h>

namespace orvanta::http {
namespace {

using namespace std::chrono_literals;
using async::Task;

// The limit for waits that normally end far sooner: it turns a hang into a failure and does not
// slow a passing test.
constexpr auto kPatience = 30s;

// The test servers write to connections that the client closes: that must not end the process.
const bool kBrokenPipesIgnored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();

// Runs `task` on the runtime and gives its value; fails the test when it does not end in time.
template <typename T>
std::optional<T> run(async::Runtime& runtime, Task<T> task) {
  // Shared with the coroutine, which may still write its value after a wait that ran out has made
  // this function return. The optional also spares T a default constructor.
  auto value = std::make_shared<std::optional<T>>();
  // The lambda captures nothing: parameters are moved into the coroutine's frame, while captures
  // would stay in the lambda and end with this function.
  auto body = [](Task<T> inner, std::shared_ptr<std::optional<T>> out) -> Task<void> {
    out->emplace(co_await std::move(inner));
  };
  // The strand keeps the task's steps from overlapping although the runtime has several threads.
  auto ended = async::asio::co_spawn(async::asio::make_strand(runtime.executor()),
                                     body(std::move(task), value), async::asio::use_future);
  if (ended.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "the task did not end";
    return std::nullopt;
  }
  // Rethrows what the task threw. Once this returns, the value is set and may be taken below.
  ended.get();
  return std::move(*value);
}

// Polls on the calling thread, so `condition` has to do its own locking. The condition is tested
// before the clock, so one that came true during the last sleep still counts.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// What a test server saw of one request.
struct Seen {
  std::string method;
  std::string path;
  std::string body;
  // Keeps repeated headers. The keys compare with regard to case, so a lookup has to use the
  // spelling that was sent.
  std::multimap<std::string, std::string> headers;
};

// A cpp-httplib server on 127.0.0.1 and a free port, set up by `routes` before it starts.
// It closes every connection after one answer and records every request it reads.
class TestServer {
 public:
  // `routes` also receives this object, so that a handler can call stall().
  explicit TestServer(const std::function<void(httplib::Server&, TestServer&)>& routes = {}) {
    // Set before `routes` runs, so a test that needs connections to stay open can raise the limit
    // there.
    server_.set_keep_alive_max_count(1);
    // A stalled or dripping handler holds its worker, so there are enough of them for other
    // requests to go on. The server takes ownership of the pool.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Runs before the answer is written, so a request is recorded before its client sees the end.
    server_.set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_.push_back({request.method, request.path, request.body, {}});
      // Copied one by one because cpp-httplib's header map has a comparator that ignores case and
      // so is of another type.
      for (const auto& [name, value] : request.headers) seen_.back().headers.emplace(name, value);
    });
    int listening = -1;
    // Called while bind_to_any_port creates the socket, which is the one way here to learn its
    // descriptor. The captured local lives only as long as this constructor, and the binding is
    // done within it.
    server_.set_socket_options([&listening](int socket_fd) { listening = socket_fd; });
    if (routes) routes(server_, *this);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The library's own backlog is small; many clients connecting at once need a longer one.
    if (listening >= 0) listen(listening, 1024);
    // Started last: the port is already known, and a client that connects before the accept loop
    // runs waits in the backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TestServer() {
    // Must come first: the server's thread ends only after its workers, and a stalled one would
    // hold up the join until its limit passes.
    release_waits();
    // stop() only ends a server that is already running.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    server_.stop();
    thread_.join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }
  // Gives a copy taken under the lock, so the caller can read it while workers go on recording.
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // For handlers that stall: waits until the test ends or `limit` passes.
  void stall(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The wait lets go of the mutex, so other requests are recorded meanwhile. The predicate
    // guards against spurious wake-ups and returns at once when the release has already happened.
    released_.wait_for(lock, limit, [this] { return releasing_; });
  }

 private:
  void release_waits() {
    {
      // The flag changes under the mutex; otherwise a handler that has just tested it and is about
      // to sleep could miss the notification.
      std::lock_guard lock(mutex_);
      releasing_ = true;
    }
    released_.notify_all();
  }

  httplib::Server server_;
  int port_ = 0;
  // Joined in the destructor's body, while the members below, which the workers use, still exist.
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool releasing_ = false;
  std::vector<Seen> seen_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv gave.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name has to outlive the object, as a string literal does.
  const char* name_;
  // Empty when the variable was unset, which is not the same as set to an empty text: the first is
  // undone by unsetenv, the second by setenv.
  std::optional<std::string> old_;
};

Request request_to(std::string method, std::string url) {
  Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  return request;
}

// An answer at /drip that never ends: one byte every 20 ms, from a worker that sets `answering`
// (when given) once it writes. `ended` learns whether the answer was written to its end: false
// once the client has closed the connection.
void add_drip_route(httplib::Server& routes, std::promise<bool>& ended,
                    std::atomic<bool>* answering = nullptr) {
  // `ended` is held by reference and has to outlive the server. A promise takes one value, so a
  // test may request this route only once.
  routes.Get("/drip", [&ended, answering](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "text/plain",
        [answering](std::size_t, httplib::DataSink& sink) {
          if (answering != nullptr) answering->store(true);
          std::this_thread::sleep_for(20ms);
          // A failed write returns false, which ends the answer and calls the function below with
          // false.
          return sink.write("x", 1);
        },
        [&ended](bool success) { ended.set_value(success); });
  });
}

class HttpClient : public ::testing::Test {
 protected:
  // When the wait runs out, run() has already recorded the failure; the error made here only lets
  // the caller's own checks go on.
  Result<Response, Error> send(Client& client, Request request) {
    auto outcome = run(runtime_, client.send(std::move(request)));
    if (!outcome) return fail(Error{Error::Kind::Unreachable, "the test's wait ran out"});
    return std::move(*outcome);
  }
  Result<Response, Error> send(Request request) { return send(client_, std::move(request)); }

  // Declared before client_ and so destroyed after it: the client must be gone before the runtime
  // whose executor it may still use.
  async::Runtime runtime_{4};
  Client client_;
};

void echo(const httplib::Request& request, httplib::Response& response) {
  // The test chooses the status in the query: "/echo?status=201" answers 201, and without the
  // parameter it is 200.
  response.status = request.has_param("status") ? std::stoi(request.get_param_value("status")) : 200;
  response.set_content(request.method + " " + request.body, "text/plain");
}

TEST_F(HttpClient, PassesMethodBodyStatusAndAnswerThrough) {
  TestServer server([](httplib::Server& routes, TestServer&) {
    routes.Get("/echo", echo).Post("/echo", echo).Delete("/echo", echo);
  });
  struct Case {
    const char* method;
    std::optional<std::string> body;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"GET", std::nullopt, 200, "GET "},
      {"POST", R"({"status":{}})", 201, R"(POST {"status":{}})"},
      {"POST", std::nullopt, 500, "POST "},
      {"DELETE", std::nullopt, 404, "DELETE "},
  };
  for (const Case& c : cases) {
    Request request = request_to(c.method, server.url("/echo?status=" + std::to_string(c.status)));
    request.body = c.body;
    const auto outcome = send(request);
    ASSERT_TRUE(outcome.ok()) << c.method << ": " << outcome.error().detail;
    EXPECT_EQ(outcome->status, c.status) << c.method;
    EXPECT_EQ(outcome->body, c.answer) << c.method;
  }
  // The requests went out one after another, each recorded before its answer was written, so the
  // two lists have the same order.
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(seen[i].method, cases[i].method);
    EXPECT_EQ(seen[i].body, cases[i].body.value_or(""));
  }
}

TEST_F(HttpClient, DoesNotFollowARedirect) {
  TestServer server([](httplib::Server& routes, TestServer&) {
    routes.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/target");
      response.set_content("moved", "text/plain");
    });
    routes.Get("/target", echo);
  });
  const auto outcome = send(request_to("GET", server.url("/moved")));
  ASSERT_TRUE(outcome.ok()) << outcome.error().detail;
  EXPECT_EQ(outcome->status, 302);
  EXPECT_EQ(outcome->body, "moved");
  const auto seen = server.seen();
  // A single recorded request proves that /target was not asked, which the status alone would not
  // show.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/moved");
}

TEST_F(HttpClient, SendsOnlyTheCallersHeaders) {
  TestServer server(
      [](httplib::Server& routes, TestServer&) { routes.Get("/headers", echo).Post("/headers", echo); });
  Request get = request_to("GET", server.url("/headers"));
  get.headers = {{"Authorization", "Bearer secret"}};
  get.sensitive = true;
  // Large enough that a client would otherwise ask for "100-continue" first.
  Request post = request_to("POST", server.url("/headers"));
  post.body = std::string(2 * 1024 * 1024, 'x');
  Request json = request_to("POST", server.url("/headers"));
  json.headers = {{"Content-Type", "application/json"}};
  json.body = "{}";
  for (const Request& request : {get, post, json}) {
    const auto outcome = send(request);
    ASSERT_TRUE(outcome.ok()) << outcome.error().detail;
    EXPECT_EQ(outcome->status, 200);
  }
  // The entries follow the order of the loop above: get, post, json.
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& one : seen) {
    for (const char* absent : {"User-Agent", "Accept", "Expect", "Accept-Encoding"}) {
      EXPECT_EQ(one.headers.count(absent), 0u) << one.method << " sent " << absent;
    }
  }
  EXPECT_EQ(seen[0].headers.find("Authorization")->second, "Bearer secret");
  // libcurl gives a POST body a form content type of its own accord, so its absence here has to be
  // brought about by the client.
  EXPECT_EQ(seen[1].headers.count("Content-Type"), 0u);
  EXPECT_EQ(seen[1].body.size(), 2u * 1024 * 1024);
  EXPECT_EQ(seen[2].headers.find("Content-Type")->second, "application/json");
}

// Accepts one connection on 127.0.0.1, keeps the head of the request read from it and answers
// 200: shows the request exactly as it was written.
class OneShotServer {
 public:
  explicit OneShotServer(
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
      : answer_(std::move(answer)) {
    listening_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose a free port, and getsockname writes the chosen one back into
    // `address`.
    bind(listening_, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listening_, 1);
    port_ = ntohs(address.sin_port);
    // The socket is already listening, so a client can connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
  }
  ~OneShotServer() {
    shutdown(listening_, SHUT_RDWR);  // ends a wait for a connection that never came
    // The descriptor is closed only after the join, because serve() may still be using it.
    if (thread_.joinable()) thread_.join();
    close(listening_);
  }
  OneShotServer(const OneShotServer&) = delete;
  OneShotServer& operator=(const OneShotServer&) = delete;

  int port() const { return port_; }
  // The lines of the head that was read; call once the request has been answered.
  std::vector<std::string> head_lines() {
    // head_ has no mutex: the join is what makes the thread's writes visible here. It waits for a
    // connection to come, so a call without any request would block.
    if (thread_.joinable()) thread_.join();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Cuts the head at each line end and leaves out the empty line that closes it: "GET /
    // HTTP/1.1\r\nX: 1\r\n\r\n" gives two lines.
    for (std::size_t end; (end = head_.find("\r\n", start)) != std::string::npos; start = end + 2) {
      if (end > start) lines.push_back(head_.substr(start, end - start));
    }
    return lines;
  }

 private:
  void serve() {
    const int connection = accept(listening_, nullptr, nullptr);
    if (connection < 0) return;
    char buffer[4096];
    // The head may come in pieces, and its closing blank line may be split between two reads, so
    // the search runs over all that has been gathered. A closed or failed connection ends the loop
    // early.
    while (head_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head_.append(buffer, static_cast<std::size_t>(got));
    }
    (void)send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    close(connection);
  }

  std::string answer_;
  int listening_ = -1;
  int port_ = 0;
  std::string head_;
  std::thread thread_;
};

TEST_F(HttpClient, WritesTheRequestHeadWithNothingAdded) {
  OneShotServer server;
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  Request request = request_to("DELETE", "http://" + host + "/api/v1/agent-links/L1");
  // An empty value still has to be written, as "X-Empty:". libcurl reads that same form in its
  // header list as an order to leave the header out.
  request.headers = {{"Authorization", "Bearer secret"}, {"X-Empty", ""}};
  request.sensitive = true;
  const auto outcome = send(request);
  ASSERT_TRUE(outcome.ok()) << outcome.error().detail;
  EXPECT_EQ(outcome->body, "ok");
  const std::vector<std::string> expected = {"DELETE /api/v1/agent-links/L1 HTTP/1.1", "Host: " + host,
                                             "Authorization: Bearer secret", "X-Empty:"};
  // Comparing the whole list finds an added line, a missing one and a changed order.
  EXPECT_EQ(server.head_lines(), expected);
}

TEST_F(HttpClient, AnInterimAnswerIsSkippedAndTheHeadersComeAsSent) {
  OneShotServer server(
      "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
      "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nX-Reason:  gone  \r\nConnection: close\r\n\r\nnone");
  // Two layers come back: the optional is empty when the test's own wait ran out, and the Result
  // inside holds what the client reports.
  auto answer = run(
      runtime_, client_.open(request_to("GET", "http://127.0.0.1:" + std::to_string(server.port()) + "/x")));
  ASSERT_TRUE(answer && answer->ok()) << (answer && !answer->ok() ? answer->error().detail : "");
  Answer& head = answer->value();
  EXPECT_EQ(head.status(), 404);
  // X-Interim belongs to the skipped 100 answer and must not appear. The order is that of the
  // server, and the blanks around "gone" are trimmed.
  const Headers expected = {{"Content-Length", "4"}, {"X-Reason", "gone"}, {"Connection", "close"}};
  EXPECT_EQ(head.headers(), expected);
  auto body = run(runtime_, head.read_body());
  ASSERT_TRUE(body && body->ok());
  EXPECT_EQ(body->value(), "none");
}

// What goes wrong with a body fails only the reading of that body: the status came first.
TEST_F(HttpClient, TheStatusComesBeforeABodyThatIsSlowBrokenOrTooLarge) {
  TestServer server([](httplib::Server& routes, TestServer& self) {
    routes.Get("/slow", [&self](const httplib::Request&, httplib::Response& response) {
      response.status = 401;
      // The status and the declared length go out before the provider is called, so the client has
      // its 401 while the body is still held back.
      response.set_content_provider(4, "text/plain",
                                    [&self](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      self.stall(3000ms);
                                      return sink.write("late", 4);
                                    });
    });
    routes.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
      response.status = 410;
      response.set_content_provider(100, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write("half", 4);
        return false;  // the connection closes with 96 bytes missing
      });
    });
    routes.Get("/large", [](const httplib::Request&, httplib::Response& response) {
      response.status = 200;
      // The 5000 bytes are announced in the head and exceed the cap of 1000, yet opening the
      // answer has to succeed; only reading the body may fail.
      response.set_content(std::string(5000, 'a'), "text/plain");
    });
  });
  struct Case {
    std::string path;
    long status;
    Error::Kind reading;
  };
  for (const Case& c :
       {Case{"/slow", 401, Error::Kind::Timeout}, Case{"/broken", 410, Error::Kind::Unreachable},
        Case{"/large", 200, Error::Kind::TooLarge}}) {
    Request request = request_to("GET", server.url(c.path));
    // Far below the 3000 ms of the stall, so the request's limit is the one that passes.
    request.timeout = 500ms;
    request.max_body = 1000;
    auto answer = run(runtime_, client_.open(request));
    ASSERT_TRUE(answer && answer->ok()) << c.path;
    EXPECT_EQ(answer->value().status(), c.status) << c.path;
    auto body = run(runtime_, answer->value().read_body());
    ASSERT_TRUE(body) << c.path;
    ASSERT_FALSE(body->ok()) << c.path;
    EXPECT_EQ(body->error().kind, c.reading) << c.path << ": " << body->error().detail;
    // send() reads the whole answer: the body's failure is the request's.
    const auto whole = send(request);
    ASSERT_FALSE(whole.ok()) << c.path;
    EXPECT_EQ(whole.error().kind, c.reading) << c.path;
  }
}

TEST_F(HttpClient, ADiscardedShortBodyKeepsTheConnectionAndALongOneDropsIt) {
  // This promise, the mutex and the list are used by the handlers, so they are declared before the
  // server and outlive its threads.
  std::promise<bool> long_ended;
  auto long_ended_cleanly = long_ended.get_future();
  std::mutex ports_mutex;
  std::vector<int> ports;
  TestServer server([&](httplib::Server& routes, TestServer&) {
    // Replaces the limit of one request per connection that TestServer sets before it calls this
    // function; with that limit no connection could be reused.
    routes.set_keep_alive_max_count(100);
    // An idle connection is kept for one second, so the second request has to follow within that
    // time.
    routes.set_keep_alive_timeout(1);
    routes.Get("/short", [&](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(ports_mutex);
      // The client's own port identifies the connection: two requests with the same port came over
      // the same one.
      ports.push_back(request.remote_port);
      response.set_content("ok", "text/plain");
    });
    routes.Get("/long", [&](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "text/plain",
          [](std::size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(5ms);
            const std::string chunk(16 * 1024, 'x');
            // The body has no end, so discarding it cannot finish by reading on, as it can with
            // the two bytes of /short.
            return sink.write(chunk.data(), chunk.size());
          },
          [&](bool success) { long_ended.set_value(success); });
    });
  });
  for (int i = 0; i < 2; ++i) {
    auto answer = run(runtime_, client_.open(request_to("GET", server.url("/short"))));
    ASSERT_TRUE(answer && answer->ok());
    answer->value().discard();
  }
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(ports_mutex);
    return ports.size() == 2;
  }));
  EXPECT_EQ(ports[0], ports[1]) << "the second request went over the first one's connection";

  Request endless = request_to("GET", server.url("/long"));
  // Longer than the 30 s the test waits below, so a connection closed within the wait was closed
  // by discard() and not by the request's own limit.
  endless.timeout = 60s;
  auto answer = run(runtime_, client_.open(endless));
  ASSERT_TRUE(answer && answer->ok());
  answer->value().discard();
  // The server's writes fail once the client has closed the connection.
  ASSERT_EQ(long_ended_cleanly.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(long_ended_cleanly.get());
}

TEST_F(HttpClient, DroppingAnAnswerDropsItsConnection) {
  std::promise<bool> ended;
  auto ended_cleanly = ended.get_future();
  TestServer server([&](httplib::Server& routes, TestServer&) { add_drip_route(routes, ended); });
  Request request = request_to("GET", server.url("/drip"));
  request.timeout = 60s;
  {
    // The answer is neither read nor discarded: leaving this block destroys it, and that alone has
    // to close the connection.
    auto answer = run(runtime_, client_.open(request));
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(answer->value().status(), 200);
  }
  ASSERT_EQ(ended_cleanly.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(ended_cleanly.get());
}

TEST_F(HttpClient, TheRequestsOwnTimeOutGivesTimeout) {
  TestServer server([](httplib::Server& routes, TestServer& self) {
    routes.Get("/slow", [&self](const httplib::Request&, httplib::Response& response) {
      // Stalls before anything is sent, so here the limit passes while the client still waits for
      // the status.
      self.stall(3000ms);
      response.set_content("late", "text/plain");
    });
  });
  Request request = request_to("GET", server.url("/slow"));
  request.timeout = 300ms;
  const auto outcome = send(request);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, Error::Kind::Timeout) << outcome.error().detail;
}

// A port on 127.0.0.1 where nothing listens.
int closed_port() {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(socket_fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket was bound but never listened. The number stays readable in `address` after the
  // close.
  close(socket_fd);
  return ntohs(address.sin_port);
}

TEST_F(HttpClient, WhatCannotBeReachedGivesUnreachable) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  // A malformed address, the ftp scheme and an address without a scheme give the same kind of
  // error as a refused connection, each with a text.
  for (const std::string& url : {refused, std::string("not an address"), std::string("ftp://127.0.0.1/file"),
                                 std::string("127.0.0.1/x")}) {
    const auto outcome = send(request_to("GET", url));
    ASSERT_FALSE(outcome.ok()) << url;
    EXPECT_EQ(outcome.error().kind, Error::Kind::Unreachable) << url;
    EXPECT_FALSE(outcome.error().detail.empty()) << url;
  }
}

TEST_F(HttpClient, ABodyOverTheCapGivesTooLarge) {
  TestServer server([](httplib::Server& routes, TestServer&) {
    routes.Get("/thousand", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(1000, 'a'), "text/plain");
    });
  });
  struct Case {
    std::size_t max_body;
    bool fits;
  };
  // The cap itself still fits: 1000 bytes pass with 1000 and fail with 999. A cap of 0 allows no
  // bytes and does not mean unlimited.
  for (const Case c : {Case{1000, true}, Case{999, false}, Case{0, false}}) {
    Request request = request_to("GET", server.url("/thousand"));
    request.max_body = c.max_body;
    const auto outcome = send(request);
    if (c.fits) {
      ASSERT_TRUE(outcome.ok()) << outcome.error().detail;
      EXPECT_EQ(outcome->body.size(), 1000u);
    } else {
      ASSERT_FALSE(outcome.ok()) << c.max_body;
      EXPECT_EQ(outcome.error().kind, Error::Kind::TooLarge) << c.max_body;
    }
  }
}

TEST_F(HttpClient, RefusesALineBreakInAHeaderBeforeSending) {
  TestServer server([](httplib::Server& routes, TestServer&) { routes.Get("/", echo); });
  // A carriage return, a line feed and a zero byte are refused each on its own, in a name as in a
  // value, and so is an empty name. The length 10 keeps the zero byte in the text.
  const Headers bad[] = {
      {{"Authorization", "Bearer a\r\nX-Injected: 1"}},
      {{"Authorization", "Bearer a\nb"}},
      {{"Authorization", "Bearer a\rb"}},
      {{"Authorization", std::string("Bearer a\0b", 10)}},
      {{"X-Bad\r\nName", "value"}},
      {{"", "value"}},
  };
  for (const Headers& headers : bad) {
    Request request = request_to("GET", server.url("/"));
    request.headers = headers;
    const auto outcome = send(request);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, Error::Kind::Refused);
    // The error's text must not repeat the header's value, which can be a credential.
    EXPECT_EQ(outcome.error().detail.find("Bearer"), std::string::npos) << outcome.error().detail;
  }
  // The method is written into the request line, so a line break in it has to be refused in the
  // same way.
  Request bad_method = request_to("GET /x HTTP/1.1\r\n", server.url("/"));
  const auto outcome = send(bad_method);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().kind, Error::Kind::Refused);
  // No request was recorded, which shows that the refusals came before anything was sent.
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(HttpClient, AbortingTheWaitDropsTheConnection) {
  std::atomic<bool> answering{false};
  std::promise<bool> ended;
  auto ended_cleanly = ended.get_future();
  TestServer server([&](httplib::Server& routes, TestServer&) { add_drip_route(routes, ended, &answering); });
  std::atomic<bool> request_ended{false};
  auto body = [](Client& client, std::string url, std::atomic<bool>& after) -> Task<void> {
    Request request = request_to("GET", std::move(url));
    request.timeout = 60s;
    (void)co_await client.send(std::move(request));
    // Reached only if the wait for the answer returns normally; an aborted task has to end without
    // coming here.
    after.store(true);
  };
  const async::TaskHandle handle =
      async::spawn(runtime_.executor(), body(client_, server.url("/drip"), request_ended));
  // Waits until the server is writing, so that the abort meets a request under way and not one
  // that has yet to connect.
  ASSERT_TRUE(eventually([&] { return answering.load(); }));
  handle.abort();
  ASSERT_TRUE(eventually([&] { return handle.finished(); }));
  EXPECT_FALSE(request_ended.load());
  // The server's writes fail once the client has closed the connection.
  ASSERT_EQ(ended_cleanly.wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(ended_cleanly.get());
}

TEST_F(HttpClient, NeverUsesAProxyForThisComputer) {
  // Without routes it answers 404, which tells its answers from the 200 of the real server.
  TestServer proxy;  // answers 404 to whatever reaches it
  TestServer server([](httplib::Server& routes, TestServer&) { routes.Get("/here", echo); });
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  for (const char* variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    // Set before the client is made, and restored at the end of each round so that one variable is
    // tested at a time.
    const ScopedEnv env(variable, proxy_url);
    Client client;  // reads the environment when it is made
    // The proxy's record grows over the rounds, so each round compares with the count at its
    // start.
    const std::size_t proxied_before = proxy.seen().size();
    for (const char* host : {"127.0.0.1", "localhost"}) {
      const auto outcome = send(client, request_to("GET", server.url("/here", host)));
      ASSERT_TRUE(outcome.ok()) << variable << " " << host << ": " << outcome.error().detail;
      EXPECT_EQ(outcome->status, 200) << variable << " " << host;
    }
    EXPECT_EQ(proxy.seen().size(), proxied_before) << variable;
    // Any other host goes through the proxy named by the same variable.
    const auto elsewhere = send(client, request_to("GET", "http://agent.example/elsewhere"));
    ASSERT_TRUE(elsewhere.ok()) << variable << ": " << elsewhere.error().detail;
    // The 404 comes from the proxy: names under .example are reserved and lead to no real host.
    EXPECT_EQ(elsewhere->status, 404) << variable;
    EXPECT_EQ(proxy.seen().size(), proxied_before + 1) << variable;
  }
}

TEST_F(HttpClient, CompletesManyRequestsAtOnce) {
  TestServer server([](httplib::Server& routes, TestServer&) { routes.Get("/echo", echo); });
  constexpr int kRequests = 200;
  // Atomic because the requests end on several of the runtime's threads.
  std::atomic<int> answered{0};
  std::atomic<int> ended{0};
  auto body = [](Client& client, std::string url, std::atomic<int>& ok,
                 std::atomic<int>& done) -> Task<void> {
    const auto outcome = co_await client.send(request_to("GET", std::move(url)));
    if (outcome.ok() && outcome->status == 200) ++ok;
    // Counted last: once `ended` reaches 200, each success is already in `answered`, and the check
    // after the wait reads a final number.
    ++done;
  };
  for (int i = 0; i < kRequests; ++i) {
    (void)async::spawn(runtime_.executor(), body(client_, server.url("/echo"), answered, ended));
  }
  ASSERT_TRUE(eventually([&] { return ended.load() == kRequests; }));
  EXPECT_EQ(answered.load(), kRequests);
}

}  // namespace
}  // namespace orvanta::http
