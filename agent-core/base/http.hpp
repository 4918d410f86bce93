// The HTTP client: libcurl with one multi handle on its own thread, bridged to the coroutines of
// base/async.hpp. HTTP/1.1 only, redirects never followed, no default headers (no User-Agent, no
// Accept, no Expect), a 10 s connect time-out, a total time-out per request, proxies from the
// environment (ALL_PROXY, HTTP_PROXY, HTTPS_PROXY, NO_PROXY, each also in lower case) but never
// for loopback addresses, and a cap on the size of an answer's body.
//
// An answer is handed over as soon as its status line and headers have arrived (open), so that
// the caller decides by the status alone whether the body is read, and a body that breaks off, is
// slow or is too large changes only what reads it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/async.hpp"
#include "base/result.hpp"

namespace orvanta::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kDefaultMaxBody = 16 * 1024 * 1024;

struct Request {
  std::string method;  // "GET", "POST", "DELETE"
  std::string url;
  Headers headers;  // a value holding CR or LF is refused before anything is sent
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{10000};  // from the start of the request to the end of the body
  std::size_t max_body = kDefaultMaxBody;    // a longer answer body fails the request
  bool sensitive = false;                    // headers hold a secret: never shown in any diagnostics
};

struct Response {
  long status = 0;
  std::string body;
};

struct Error {
  enum class Kind {
    Timeout,      // the request's own time-out ran out (also while the body was read)
    Unreachable,  // no connection, name lookup, TLS, a broken answer, a bad address
    TooLarge,     // the answer's body was larger than max_body
    Refused,      // the request itself was refused before sending (a header with CR/LF)
  };
  Kind kind = Kind::Unreachable;
  std::string detail;  // for logs and tests; never holds a header value
};

class Client;

// True for a status from 200 to 299: the request was done.
inline bool is_success(long status) { return status >= 200 && status <= 299; }

// An answer whose status line and headers have arrived; its body may still be on its way. Read
// the body, discard it, or drop the answer: dropping it before its body has ended drops the
// request and its connection, as an abandoned wait does.
class Answer {
 public:
  Answer(Answer&& other) noexcept;
  Answer& operator=(Answer&& other) noexcept;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer();

  long status() const;
  const Headers& headers() const;  // as received, in order; names as the server wrote them

  // Waits for the whole body, at most the request's max_body bytes: TooLarge as soon as more has
  // arrived, Timeout when the request's time-out runs out first, Unreachable when the body breaks
  // off. Read it once.
  async::Task<Result<std::string, Error>> read_body();

  // Lets the client take the rest of the body and throw it away: a short rest keeps the
  // connection for later requests, a longer one (over 64 KiB) drops it.
  void discard();

 private:
  friend class Client;
  struct Parts;
  explicit Answer(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

class Client {
 public:
  struct Options {
    std::chrono::milliseconds connect_timeout{10000};
  };
  Client();
  explicit Client(Options options);
  ~Client();  // ends every request still under way and joins the client's thread
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends one request and waits for the answer's status line and headers. Abandoning the wait
  // (task aborted) drops the request and its connection.
  async::Task<Result<Answer, Error>> open(Request request);

  // Sends one request and waits for the whole answer: open, then read_body.
  async::Task<Result<Response, Error>> send(Request request);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace orvanta::http
