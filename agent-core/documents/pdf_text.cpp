// PDF text through the reader program, in a process of its own, driven by a small event loop of
// this blocking-pool thread.
#include <algorithm>
#include <optional>

#include "base/async.hpp"
#include "base/text.hpp"
#include "documents/document_text.hpp"
#include "documents/pdf_text_backend.hpp"
#include "platform/child_process.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::documents {
namespace {

namespace asio = async::asio;
using async::operator||;

// These codes must equal the constants of the same names in pdf_text_main.cpp, because
// outcome_text picks its message by them.
constexpr int kUnreadable = 2;
constexpr int kOutOfMemory = 3;
constexpr std::uint64_t kMegabyte = 1024 * 1024;

std::string memory_text(const PdfReading& reading) {
  return "it needs more than " + std::to_string(reading.memory_limit_bytes / kMegabyte) + " MB of memory";
}

std::string outcome_text(const platform::ChildOutput& output, const PdfReading& reading) {
  // The search below is case-sensitive: the reader's own lower-case "out of memory" is recognised
  // by its exit code 3, while the text match covers an end with another code.
  const std::string said(text::trim(text::decode_utf8_lossy(output.standard_error)));
  if (output.exit_code == kOutOfMemory || said.find("Out of memory") != std::string::npos) {
    return memory_text(reading);
  }
  // Exit code 2 with nothing on standard error, as after a failed write of the text, falls through
  // to the last line, which names the code.
  if (output.exit_code == kUnreadable && !said.empty()) return said;
  if (std::optional<std::string> fault = fault_text(output.exit_code)) return std::move(*fault);
  return "the PDF reader failed (exit code " + std::to_string(output.exit_code) + ")";
}

// Each path that runs to its end sets `outcome`; an aborted task leaves it empty, which
// read_pdf_text reports as stopped. Both references point to objects that must outlive the task.
async::Task<void> run_reader(std::intptr_t input, const PdfReading& reading,
                             std::optional<Result<std::string>>& outcome) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(reading.time_limit).count();
  // The processor limit lies above the time limit, so that a reader busy on one thread meets the
  // clock first: 30 s gives 31, and 500 ms is cut to 0, raised to 1 and gives 2.
  const std::int64_t cpu_seconds = std::max<std::int64_t>(seconds, 1) + 1;
  platform::ChildSpec spec;
  spec.program = reading.readers->name();
  spec.program_file = reading.readers->program_file();
  // The reader parses these by position, so their order must match its usage line.
  spec.args = {std::to_string(reading.memory_limit_bytes), std::to_string(cpu_seconds),
               std::to_string(reading.text_limit)};
  spec.standard_input = input;
  spec.memory_limit_bytes = reading.memory_limit_bytes;
  spec.cpu_time_limit = std::chrono::seconds(cpu_seconds);
  const async::Executor executor = co_await async::current_executor();
  Result<platform::ChildProcess> child = platform::ChildProcess::start(executor, spec);
  if (!child) {
    outcome = fail("the PDF reader could not be started: " + child.error());
    co_return;
  }
  // The text that a caller keeps fits easily; more is read and dropped.
  const std::size_t keep = std::min<std::size_t>(reading.text_limit, 64 * kMegabyte / 4) * 4 + 4096;
  // Index 0 means the child ended and holds its output; index 1 means the time ran out first.
  auto finished = co_await (platform::wait_with_output(*child, keep) || async::sleep_for(reading.time_limit));
  if (finished.index() == 1) {
    outcome = fail("it took longer than " + std::to_string(seconds) + " seconds to read");
    co_return;  // the child is killed as it is dropped
  }
  Result<platform::ChildOutput>& output = std::get<0>(finished);
  if (!output) {
    outcome = fail(std::move(output).error());
  } else if (output->exit_code != 0) {
    outcome = fail(outcome_text(*output, reading));
  } else {
    outcome = text::decode_utf8_lossy(output->standard_output);
  }
}

// One place among the readers that run at once, given back when dropped.
class ReaderPlace {
 public:
  // The constructor takes no place itself: build this only after enter() returned Entered, or
  // leave() would lower a count that was not raised.
  explicit ReaderPlace(PdfReaders& readers) : readers_(readers) {}
  ReaderPlace(const ReaderPlace&) = delete;
  ReaderPlace& operator=(const ReaderPlace&) = delete;
  ~ReaderPlace() { readers_.leave(); }

 private:
  PdfReaders& readers_;
};

}  // namespace

// At least one place is kept, since with 0 the test in enter() could not succeed and each call
// would time out.
PdfReaders::PdfReaders(std::intptr_t program_file, std::string name, std::size_t at_once)
    : program_file_(program_file), name_(std::move(name)), at_once_(std::max<std::size_t>(at_once, 1)) {}

PdfReaders::Entry PdfReaders::enter(std::chrono::milliseconds patience, const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // The wait returns the predicate's value, so false means stopped or timed out, and the token
  // tells which. A free place is taken even if a stop was already requested.
  if (!changed_.wait_for(lock, stop, patience, [this] { return running_ < at_once_; })) {
    return stop.stop_requested() ? Entry::Stopped : Entry::TimedOut;
  }
  ++running_;
  return Entry::Entered;
}

void PdfReaders::leave() {
  {
    const std::lock_guard lock(mutex_);
    --running_;
  }
  // One place became free, so waking one waiter is enough; the mutex is released first so that the
  // waiter can take it at once.
  changed_.notify_one();
}

Result<std::string> read_pdf_text(platform::File& file, const PdfReading& reading,
                                  const std::stop_token& stop) {
  if (!reading.readers) return fail("the PDF reader is not part of this installation");
  // On POSIX the child reads through this same descriptor and starts at its current position, so
  // the position must be at the start of the file.
  if (Status<int> rewound = file.rewind(); !rewound) return fail(platform::os_error_text(rewound.error()));
  // Waiting for a place has its own allowance of time_limit, and the reader then gets the full
  // time_limit again: with 30 s a call may last about 60 s.
  switch (reading.readers->enter(reading.time_limit, stop)) {
    case PdfReaders::Entry::Entered: break;
    case PdfReaders::Entry::Stopped: return fail(std::string(kStoppedText));
    case PdfReaders::Entry::TimedOut: {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(reading.time_limit).count();
      return fail("at most " + std::to_string(reading.readers->at_once()) +
                  " PDF files are read at once, and none of the others finished within " +
                  std::to_string(seconds) + " seconds; try again later");
    }
  }
  const ReaderPlace place(*reading.readers);
  Result<ReaderInput> input = reader_input(file);
  if (!input) return fail("the PDF reader could not be started: " + input.error());
  // Declared before the loop, as `input` is, so that both outlive the loop and the coroutine that
  // uses them.
  std::optional<Result<std::string>> outcome;
  asio::io_context loop;
  const async::TaskHandle task =
      async::spawn(loop.get_executor(), run_reader(input->handle, reading, outcome));
  {
    // A cancelled call or a paused agent aborts the task, which kills the child.
    const std::stop_callback on_stop(stop, [&task] { task.abort(); });
    // Blocks this thread until the task has ended or was aborted. The stop callback is
    // unregistered only after that, while `task` still exists.
    loop.run();
  }
  if (!outcome) return fail(std::string(kStoppedText));
  return std::move(*outcome);
}

}  // namespace orvanta::documents
