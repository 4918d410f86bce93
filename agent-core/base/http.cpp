#include "base/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/http_proxy.hpp"

namespace orvanta::http {
namespace {

// What the client's thread tells the waiting coroutine, in this order: the status line and
// headers have arrived, the transfer has ended (a transfer that fails early sends only the end).
enum class Event { headers, ended };

// The most bytes of headers taken from one answer, and of a discarded body's rest.
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;
constexpr std::size_t kDiscardLimit = 64 * 1024;
// The longest the client thread sleeps in one wait when nothing wakes it sooner.
constexpr int kLongestWaitMs = 60 * 1000;

Failure<Error> error(Error::Kind kind, std::string detail) { return fail(Error{kind, std::move(detail)}); }

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Why the request cannot be sent as it is, if it cannot. The sentence never holds a header value.
std::optional<std::string> refusal(const Request& request) {
  if (!is_token(request.method)) return "The request's method is not a valid method name.";
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return "A header name of the request is not a valid name.";
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return "The header '" + name + "' holds a line break or a NUL character.";
    }
  }
  return std::nullopt;
}

bool has_header(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [name](const auto& header) { return ascii::equal_ignoring_case(header.first, name); });
}

// The request's own headers, then empty entries that remove what libcurl would add by itself.
curl_slist* header_list(const Headers& headers) {
  curl_slist* list = nullptr;
  const auto append = [&list](const std::string& line) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (longer == nullptr) return false;
    list = longer;
    return true;
  };
  bool complete = true;
  for (const auto& [name, value] : headers) {
    // "Name:" alone would remove the header; "Name;" sends it with an empty value.
    complete = complete && append(value.empty() ? name + ";" : name + ": " + value);
  }
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    if (!has_header(headers, name)) complete = complete && append(std::string(name) + ":");
  }
  if (!complete) {
    curl_slist_free_all(list);
    return nullptr;
  }
  return list;
}

long clamp_millis(std::chrono::milliseconds duration) {
  const auto count = std::max<std::chrono::milliseconds::rep>(duration.count(), 1);
  return static_cast<long>(std::min<std::chrono::milliseconds::rep>(count, std::numeric_limits<long>::max()));
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The status code of a status line ("HTTP/1.1 404 Not Found"), or 0.
long status_of(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  std::size_t digits = 0;
  for (std::size_t i = space + 1; i < line.size() && digits < 3 && line[i] >= '0' && line[i] <= '9'; ++i) {
    code = code * 10 + (line[i] - '0');
    ++digits;
  }
  return digits == 3 ? code : 0;
}

}  // namespace

// One request, shared by the waiting coroutine and the client's thread. The coroutine fills it
// and hands it over; from then on only the client's thread touches it, except for what it has
// published with an event: the status and headers (never changed after the headers event) and
// the body and outcome (after the ended event).
struct Transfer {
  explicit Transfer(const async::Executor& executor) : events(executor, 2) {}
  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
    if (url != nullptr) curl_url_cleanup(url);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* headers = nullptr;
  std::string request_body;  // libcurl sends it from here: it does not copy a request body
  std::size_t max_body = 0;

  long status = 0;
  Headers answer_headers;
  bool headers_done = false;
  std::size_t header_bytes = 0;
  bool headers_too_long = false;

  bool discarding = false;  // the caller discarded the body: its rest is counted, not kept
  std::size_t discarded = 0;

  std::string body;
  bool too_large = false;
  char error_text[CURL_ERROR_SIZE] = {};
  std::optional<Status<Error>> ended;
  async::asio::experimental::concurrent_channel<void(boost::system::error_code, Event)> events;
};

namespace {

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer->headers_done) return length;  // the trailers of a chunked body
  transfer->header_bytes += length;
  if (transfer->header_bytes > kMaxHeaderBytes) {
    transfer->headers_too_long = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer->status = status_of(line);
    transfer->answer_headers.clear();  // a new answer begins (after an interim one)
    return length;
  }
  const std::string_view text = trim_blanks(line);
  if (text.empty()) {
    if (transfer->status >= 100 && transfer->status < 200) return length;  // an interim answer ended
    transfer->headers_done = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0 && static_cast<std::uint64_t>(announced) <= transfer->max_body) {
      transfer->body.reserve(static_cast<std::size_t>(announced));
    }
    (void)transfer->events.try_send(boost::system::error_code{}, Event::headers);
    return length;
  }
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    transfer->answer_headers.emplace_back(std::string(text.substr(0, colon)),
                                          std::string(trim_blanks(text.substr(colon + 1))));
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer->discarding) {
    transfer->discarded += length;
    return transfer->discarded > kDiscardLimit ? 0 : length;
  }
  if (length > transfer->max_body - transfer->body.size()) {
    transfer->too_large = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  transfer->body.append(data, length);
  return length;
}

// Collects the first failure of a series of curl_easy_setopt calls.
class EasyOptions {
 public:
  explicit EasyOptions(CURL* easy) : easy_(easy) {}
  template <typename Value>
  EasyOptions& set(CURLoption option, Value value) {
    if (result_ == CURLE_OK) result_ = curl_easy_setopt(easy_, option, value);
    return *this;
  }
  CURLcode result() const { return result_; }

 private:
  CURL* easy_;
  CURLcode result_ = CURLE_OK;
};

}  // namespace

struct Client::Impl {
  explicit Impl(Client::Options client_options)
      : options(client_options), proxies(read_proxy_environment()), multi(curl_multi_init()) {
    if (multi != nullptr) thread = std::thread([this] { run(); });
  }
  ~Impl() {
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // Prepares the easy handle of a request; the sentence when it cannot be sent.
  Status<Error> prepare(Transfer& transfer, const Request& request) const;
  // Hands a prepared request to the client's thread; false once the client is closing.
  bool submit(const std::shared_ptr<Transfer>& transfer);
  // Drops a request that nobody waits for any more, with its connection.
  void abandon(const std::shared_ptr<Transfer>& transfer);
  // Lets a request run on, throwing the rest of its body away.
  void discard(const std::shared_ptr<Transfer>& transfer);
  void close();

  const Client::Options options;
  const ProxyEnvironment proxies;
  CURLM* const multi;

 private:
  struct Command {
    enum class Kind { add, abandon, discard };
    std::shared_ptr<Transfer> transfer;
    Kind kind;
  };

  void hand_over(Command command);
  void run();
  void apply(const Command& command);
  void collect_finished();
  void finish(const std::shared_ptr<Transfer>& transfer, CURLcode result);
  void finish_with(const std::shared_ptr<Transfer>& transfer, Status<Error> outcome);

  std::thread thread;
  std::mutex mutex;  // guards the two members below
  std::vector<Command> inbox;
  bool closing = false;
  // Owned by the client's thread: the requests in the multi handle.
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> running;
};

Status<Error> Client::Impl::prepare(Transfer& transfer, const Request& request) const {
  if (auto sentence = refusal(request)) return error(Error::Kind::Refused, std::move(*sentence));

  transfer.url = curl_url();
  if (transfer.url == nullptr) return error(Error::Kind::Unreachable, "Out of memory.");
  if (curl_url_set(transfer.url, CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
    return error(Error::Kind::Unreachable, "The address could not be read.");
  }
  char* scheme = nullptr;
  char* host = nullptr;
  std::string scheme_text;
  std::string host_text;
  if (curl_url_get(transfer.url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) scheme_text = scheme;
  if (curl_url_get(transfer.url, CURLUPART_HOST, &host, 0) == CURLUE_OK) host_text = host;
  curl_free(scheme);
  curl_free(host);
  if (scheme_text != "http" && scheme_text != "https") {
    return error(Error::Kind::Unreachable, "The address is not an http or https address.");
  }
  if (host_text.empty()) return error(Error::Kind::Unreachable, "The address names no host.");

  const ProxyChoice proxy = choose_proxy(proxies, scheme_text, host_text);
  transfer.headers = header_list(request.headers);
  if (transfer.headers == nullptr) return error(Error::Kind::Unreachable, "Out of memory.");
  transfer.max_body = request.max_body;

  transfer.easy = curl_easy_init();
  if (transfer.easy == nullptr) return error(Error::Kind::Unreachable, "Out of memory.");
  EasyOptions set(transfer.easy);
  set.set(CURLOPT_CURLU, transfer.url)
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_VERBOSE, 0L)  // no diagnostics for any request: header values hold secrets
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_CONNECTTIMEOUT_MS, clamp_millis(options.connect_timeout))
      .set(CURLOPT_TIMEOUT_MS, clamp_millis(request.timeout))
      // Set even when empty: an empty proxy keeps libcurl from reading the environment itself.
      .set(CURLOPT_PROXY, proxy.proxy.c_str())
      .set(CURLOPT_NOPROXY, proxy.no_proxy.c_str())
      .set(CURLOPT_HTTPHEADER, transfer.headers)
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)  // a proxy's own answer is not the server's
      .set(CURLOPT_HEADERFUNCTION, &on_header)
      .set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer))
      .set(CURLOPT_WRITEFUNCTION, &on_body)
      .set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer))
      .set(CURLOPT_ERRORBUFFER, transfer.error_text);

  if (request.method == "GET" && !request.body) {
    set.set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST" || request.body) {
    transfer.request_body = request.body.value_or("");
    set.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.request_body.size()))
        .set(CURLOPT_POSTFIELDS, transfer.request_body.c_str());
    if (request.method != "POST") set.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "HEAD") {
    set.set(CURLOPT_NOBODY, 1L);
  } else {
    set.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (set.result() != CURLE_OK) {
    return error(Error::Kind::Unreachable, curl_easy_strerror(set.result()));
  }
  return done;
}

bool Client::Impl::submit(const std::shared_ptr<Transfer>& transfer) {
  {
    std::lock_guard lock(mutex);
    if (closing) return false;
    inbox.push_back({transfer, Command::Kind::add});
  }
  curl_multi_wakeup(multi);
  return true;
}

void Client::Impl::abandon(const std::shared_ptr<Transfer>& transfer) {
  hand_over({transfer, Command::Kind::abandon});
}

void Client::Impl::discard(const std::shared_ptr<Transfer>& transfer) {
  hand_over({transfer, Command::Kind::discard});
}

void Client::Impl::hand_over(Command command) {
  {
    std::lock_guard lock(mutex);
    if (closing) return;
    inbox.push_back(std::move(command));
  }
  curl_multi_wakeup(multi);
}

void Client::Impl::close() {
  if (!thread.joinable()) return;
  {
    std::lock_guard lock(mutex);
    closing = true;
  }
  curl_multi_wakeup(multi);
  thread.join();
}

void Client::Impl::run() {
  for (;;) {
    std::vector<Command> commands;
    bool stop = false;
    {
      std::lock_guard lock(mutex);
      commands.swap(inbox);
      stop = closing;
    }
    for (const Command& command : commands) apply(command);
    if (stop) break;
    int still_running = 0;
    curl_multi_perform(multi, &still_running);
    collect_finished();
    // libcurl shortens the wait to its own next deadline (a request's time-out, a retry), and
    // curl_multi_wakeup ends it when a request is handed over: an idle client, or one waiting on
    // a long poll, sleeps until something happens instead of waking every second.
    curl_multi_poll(multi, nullptr, 0, kLongestWaitMs, nullptr);
  }
  // Closing: every request still under way ends now, and so do those handed over meanwhile.
  std::vector<Command> late;
  {
    std::lock_guard lock(mutex);
    late.swap(inbox);
  }
  for (const Command& command : late) {
    if (command.kind == Command::Kind::add)
      finish_with(command.transfer, error(Error::Kind::Unreachable, "The HTTP client was closed."));
  }
  auto ending = std::move(running);
  running.clear();
  for (auto& [easy, transfer] : ending) {
    curl_multi_remove_handle(multi, easy);
    finish_with(transfer, error(Error::Kind::Unreachable, "The HTTP client was closed."));
  }
}

void Client::Impl::apply(const Command& command) {
  Transfer& transfer = *command.transfer;
  CURL* easy = transfer.easy;
  switch (command.kind) {
    case Command::Kind::add: {
      const CURLMcode added = curl_multi_add_handle(multi, easy);
      if (added != CURLM_OK) {
        finish_with(command.transfer, error(Error::Kind::Unreachable, curl_multi_strerror(added)));
        return;
      }
      running.emplace(easy, command.transfer);
      return;
    }
    case Command::Kind::abandon:
      // Removing an unfinished transfer closes its connection.
      if (running.erase(easy) != 0) curl_multi_remove_handle(multi, easy);
      return;
    case Command::Kind::discard:
      if (running.contains(easy)) {
        transfer.discarding = true;
        transfer.discarded = transfer.body.size();
        std::string().swap(transfer.body);
      }
      return;
  }
}

void Client::Impl::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    const auto found = running.find(easy);
    if (found == running.end()) continue;
    auto transfer = std::move(found->second);
    running.erase(found);
    curl_multi_remove_handle(multi, easy);
    finish(transfer, result);
  }
}

void Client::Impl::finish(const std::shared_ptr<Transfer>& transfer, CURLcode result) {
  if (result == CURLE_OK) {
    if (!transfer->headers_done) {
      // An answer whose head ended without its own blank line: the head is all there is.
      curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &transfer->status);
      transfer->headers_done = true;
      (void)transfer->events.try_send(boost::system::error_code{}, Event::headers);
    }
    finish_with(transfer, done);
    return;
  }
  if (transfer->headers_too_long) {
    finish_with(transfer, error(Error::Kind::Unreachable, "The answer's headers are longer than " +
                                                              std::to_string(kMaxHeaderBytes) + " bytes."));
    return;
  }
  if (transfer->too_large) {
    finish_with(transfer, error(Error::Kind::TooLarge, "The answer's body is longer than " +
                                                           std::to_string(transfer->max_body) + " bytes."));
    return;
  }
  std::string detail = transfer->error_text[0] != '\0' ? std::string(transfer->error_text)
                                                       : std::string(curl_easy_strerror(result));
  const auto kind = result == CURLE_OPERATION_TIMEDOUT ? Error::Kind::Timeout : Error::Kind::Unreachable;
  finish_with(transfer, error(kind, std::move(detail)));
}

void Client::Impl::finish_with(const std::shared_ptr<Transfer>& transfer, Status<Error> outcome) {
  transfer->ended.emplace(std::move(outcome));
  (void)transfer->events.try_send(boost::system::error_code{}, Event::ended);
}

Client::Client() : Client(Options{}) {}

Client::Client(Options options) {
  initialise_curl_once();
  impl_ = std::make_shared<Impl>(options);
}

Client::~Client() { impl_->close(); }

namespace {

// Abandons the request when the wait for it ends without its answer (the task was aborted, or
// its coroutine was destroyed).
struct AbandonUnlessAnswered {
  std::shared_ptr<Client::Impl> impl;
  std::shared_ptr<Transfer> transfer;
  bool answered = false;
  ~AbandonUnlessAnswered() {
    if (!answered) impl->abandon(transfer);
  }
};

}  // namespace

struct Answer::Parts {
  std::shared_ptr<Client::Impl> impl;
  std::shared_ptr<Transfer> transfer;
  bool ended_seen = false;  // the ended event was received
  bool settled = false;     // the body was read to its end or discarded
};

Answer::Answer(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Answer::Answer(Answer&& other) noexcept = default;

Answer& Answer::operator=(Answer&& other) noexcept {
  if (this != &other) {
    Answer dropped(std::move(*this));
    parts_ = std::move(other.parts_);
  }
  return *this;
}

Answer::~Answer() {
  if (parts_ && !parts_->settled) parts_->impl->abandon(parts_->transfer);
}

long Answer::status() const { return parts_->transfer->status; }

const Headers& Answer::headers() const { return parts_->transfer->answer_headers; }

async::Task<Result<std::string, Error>> Answer::read_body() {
  Parts& parts = *parts_;
  while (!parts.ended_seen) {
    const Event event = co_await parts.transfer->events.async_receive(async::asio::use_awaitable);
    parts.ended_seen = event == Event::ended;
  }
  parts.settled = true;
  const Status<Error>& ended = *parts.transfer->ended;
  if (!ended) co_return fail(ended.error());
  co_return std::move(parts.transfer->body);
}

void Answer::discard() {
  if (!parts_ || parts_->settled) return;
  parts_->settled = true;
  parts_->impl->discard(parts_->transfer);
}

async::Task<Result<Answer, Error>> Client::open(Request request) {
  std::shared_ptr<Impl> impl = impl_;
  if (impl->multi == nullptr) co_return error(Error::Kind::Unreachable, "The HTTP client could not start.");
  auto transfer = std::make_shared<Transfer>(co_await async::asio::this_coro::executor);
  CO_TRY(impl->prepare(*transfer, request));
  if (!impl->submit(transfer)) co_return error(Error::Kind::Unreachable, "The HTTP client was closed.");

  AbandonUnlessAnswered guard{impl, transfer};
  const Event first = co_await transfer->events.async_receive(async::asio::use_awaitable);
  guard.answered = true;
  if (first == Event::ended) co_return fail(transfer->ended->error());  // it failed before its head came
  co_return Answer(std::make_unique<Answer::Parts>(Answer::Parts{impl, transfer, false, false}));
}

async::Task<Result<Response, Error>> Client::send(Request request) {
  CO_ASSIGN_OR_RETURN(Answer answer, co_await open(std::move(request)));
  const long status = answer.status();
  CO_ASSIGN_OR_RETURN(std::string body, co_await answer.read_body());
  co_return Response{status, std::move(body)};
}

}  // namespace orvanta::http
