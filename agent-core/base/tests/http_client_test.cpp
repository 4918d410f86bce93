// The HTTP client on every system (libcurl with the system's own TLS on Windows) against a
// one-answer server of the test's own on 127.0.0.1: the status before the body, no redirect
// followed, the body cap, and no proxy for this computer even when the environment names one.
#include <boost/asio.hpp>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/async.hpp"
#include "base/http.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orvanta::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Answers each connection with `answer` after reading the request's head, then closes it.
class OneAnswerServer {
 public:
  explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
    acceptor_.listen();
    accept_next();
    thread_ = std::thread([this] { context_.run(); });
  }
  ~OneAnswerServer() {
    context_.stop();
    thread_.join();
  }
  OneAnswerServer(const OneAnswerServer&) = delete;
  OneAnswerServer& operator=(const OneAnswerServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  int requests() const { return requests_.load(); }

 private:
  struct Connection {
    explicit Connection(asio::io_context& context) : socket(context) {}
    asio::ip::tcp::socket socket;
    std::string head;
  };

  void accept_next() {
    auto connection = std::make_shared<Connection>(context_);
    acceptor_.async_accept(connection->socket, [this, connection](boost::system::error_code error) {
      if (error) return;
      accept_next();
      asio::async_read_until(connection->socket, asio::dynamic_buffer(connection->head), "\r\n\r\n",
                             [this, connection](boost::system::error_code read_error, std::size_t) {
                               if (read_error) return;
                               ++requests_;
                               asio::async_write(connection->socket, asio::buffer(answer_),
                                                 [connection](boost::system::error_code, std::size_t) {
                                                   boost::system::error_code ignored;
                                                   connection->socket.shutdown(
                                                       asio::ip::tcp::socket::shutdown_both, ignored);
                                                 });
                             });
    });
  }

  std::string answer_;
  asio::io_context context_;
  asio::ip::tcp::acceptor acceptor_{context_};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// Names a proxy that nothing serves, for the clients made after this.
void set_proxy_nobody_serves() {
#ifdef _WIN32
  SetEnvironmentVariableW(L"http_proxy", L"http://127.0.0.1:9");
#else
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
#endif
}

// Sends on `runtime`, which must outlive `client`: the client's thread may still let go of the
// runtime's executor just after the answer has arrived.
Result<Response, Error> send(async::Runtime& runtime, Client& client, Request request) {
  using Sent = std::optional<Result<Response, Error>>;
  auto body = [](Client& by, Request sent) -> async::Task<Sent> {
    co_return co_await by.send(std::move(sent));
  };
  std::future<Sent> sent =
      async::asio::co_spawn(runtime.executor(), body(client, std::move(request)), async::asio::use_future);
  if (sent.wait_for(30s) != std::future_status::ready) return fail(Error{Error::Kind::Timeout, "no answer"});
  return *sent.get();
}

TEST(HttpClient, AnswersAsOnEverySystem) {
  // A request to this computer must not go to the proxy.
  set_proxy_nobody_serves();
  async::Runtime runtime(1, 1);
  Client client;  // ends its thread before the runtime goes
  struct Case {
    const char* answer;
    std::size_t max_body;
    std::optional<long> status;
    std::string body;
    std::optional<Error::Kind> error;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", kDefaultMaxBody, 200, "hello", std::nullopt},
      {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 4\r\n\r\nmove", kDefaultMaxBody, 302,
       "move", std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsix by", 5, std::nullopt, "", Error::Kind::TooLarge},
  };
  for (const Case& c : cases) {
    OneAnswerServer server(c.answer);
    Request request{"GET", server.url("/here"), {}, std::nullopt};
    request.max_body = c.max_body;
    const Result<Response, Error> answered = send(runtime, client, std::move(request));
    if (c.error) {
      ASSERT_FALSE(answered) << c.answer;
      EXPECT_EQ(answered.error().kind, *c.error) << answered.error().detail;
    } else {
      ASSERT_TRUE(answered) << answered.error().detail;
      EXPECT_EQ(answered->status, *c.status);
      EXPECT_EQ(answered->body, c.body);
    }
    EXPECT_EQ(server.requests(), 1) << c.answer;  // a redirect is never followed
  }
}

}  // namespace
}  // namespace orvanta::http
