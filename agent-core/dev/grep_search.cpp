#include "dev/grep_search.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/byte_search.hpp"
#include "base/text.hpp"
#include "base/text_cuts.hpp"
#include "platform/file_probe.hpp"
#include "platform/readable_file.hpp"

namespace orvanta::dev {
namespace {

// How much of a file is read at a time.
constexpr std::size_t kReadBlock = 256 * 1024;
// The most files a thread takes at once.
constexpr std::size_t kFilesPerTake = 16;
// How many files the walk hands over at once, and the most it holds back while searchers are
// busy taking files.
constexpr std::size_t kFilesPerHandOver = 32;
constexpr std::size_t kMostFilesHeld = 1024;
// How many takes one job of the pool has before it gives way to the jobs behind it.
constexpr std::size_t kTakesPerTurn = 8;
// How often a thread that waits for the pool's jobs looks at the stop flag.
constexpr std::chrono::milliseconds kStopCheck{5};

// What the search of one file gave.
struct FileMatches {
  std::vector<std::string> kept;  // at most as many as could still be shown when it began
  std::size_t matches = 0;        // every matching line, kept or not
};

// Searches one file piece by piece, formatting at most `cap` matching lines. A file that cannot
// be opened, is no regular file, is larger than kMaxFileBytes or fails to read is passed over
// (found with no match). False when `stopped()` turned true.
template <typename Stopped>
bool search_file(const WalkedFile& file, const LineMatcher& matcher, std::size_t cap, std::string& buffer,
                 FileMatches& out, const Stopped& stopped) {
  Result<platform::ReadableFile, int> opened = platform::ReadableFile::open(file.path);
  if (!opened) return true;
  const auto metadata = opened->metadata();
  if (!metadata || metadata->kind != platform::EntryKind::File || metadata->size > kMaxFileBytes) return true;

  const auto found = [&](std::size_t number, std::string_view line) {
    ++out.matches;
    if (out.kept.size() >= cap) return;
    std::string shown = file.relative;
    shown += ':';
    shown += std::to_string(number);
    shown += ':';
    shown += text::cut_text(text::decode_utf8_lossy(line), kMaxMatchLineChars, false);
    out.kept.push_back(std::move(shown));
  };

  buffer.clear();
  std::size_t number = 1;
  std::uint64_t total = 0;
  for (;;) {
    if (stopped()) return false;
    // The file is read up to the size it had when it was opened (and never past the limit), so
    // a file that grows meanwhile does not keep the search going.
    const std::uint64_t left = metadata->size - total;
    const std::size_t ask =
        left == 0 ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadBlock));
    const std::size_t before = buffer.size();
    std::size_t got = 0;
    if (ask > 0) {
      buffer.resize(before + ask);
      const Result<std::size_t, int> read = opened->read(buffer.data() + before, ask);
      if (!read) return true;
      got = *read;
      buffer.resize(before + got);
    }
    total += got;
    if (got == 0) {
      if (!buffer.empty()) matcher.scan(buffer, number, found);
      return true;
    }
    // Whole lines go to the search; the start of a line whose end is still to come waits.
    const std::size_t feed = bytes::find_last(buffer, '\n', before, before + got);
    if (feed == std::string_view::npos) continue;
    const std::size_t whole = feed + 1;
    number += matcher.scan(std::string_view(buffer.data(), whole), number, found);
    buffer.erase(0, whole);
  }
}

// One grep over a tree, shared by the calling thread and the pool's jobs that help it. Files
// are numbered in walk order as they are taken; each file's matches join the answer once every
// file before it has joined.
struct GrepRun {
  GrepRun(const LineMatcher& line_matcher, SearchPool& search_pool)
      : matcher(line_matcher), pool(search_pool) {}

  const LineMatcher matcher;
  SearchPool& pool;
  // Raised when the caller stops waiting (stopped, failed or gone): the jobs end at once.
  std::atomic<bool> cancelled{false};

  // The files to search. Taken before `results_mutex` when both are held.
  std::mutex files_mutex;
  std::condition_variable settled;  // a job ended
  std::deque<WalkedFile> waiting;   // found by the walk, not yet taken
  std::size_t taken = 0;            // the number of the next file taken
  std::size_t jobs = 0;             // the pool's jobs handed in and not yet ended

  // The matches.
  std::mutex results_mutex;
  std::map<std::size_t, FileMatches> searched;  // searched, waiting for the files before them
  std::size_t joined = 0;                       // the files whose matches are in `found`
  std::size_t searched_kept = 0;                // the lines kept in `searched`
  GrepFound found;
  std::exception_ptr failure;  // what ended a job, thrown again by the caller
};

void add_matches(GrepFound& found, FileMatches&& matches) {
  for (std::string& line : matches.kept) {
    if (found.kept.size() < kMaxShown) {
      found.kept.push_back(std::move(line));
    } else {
      ++found.further;
    }
  }
  found.further += matches.matches - matches.kept.size();
}

// With the results lock held: the matches of file number `number` join the answer, and with them
// those of every file after it that was waiting for it.
void join_matches(GrepRun& run, std::size_t number, FileMatches&& matches) {
  if (number != run.joined) {
    run.searched_kept += matches.kept.size();
    run.searched.emplace(number, std::move(matches));
    return;
  }
  add_matches(run.found, std::move(matches));
  ++run.joined;
  while (!run.searched.empty() && run.searched.begin()->first == run.joined) {
    auto next = run.searched.extract(run.searched.begin());
    run.searched_kept -= next.mapped().kept.size();
    add_matches(run.found, std::move(next.mapped()));
    ++run.joined;
  }
}

// Takes the next few files found (the fewer, the fewer are waiting) and searches them. False
// when none was waiting, or the search was stopped or cancelled.
template <typename Stopped>
bool search_next(GrepRun& run, std::string& buffer, const Stopped& stopped) {
  struct Taken {
    WalkedFile file;
    std::size_t number = 0;
    FileMatches matches;
  };
  std::vector<Taken> batch;
  std::size_t cap = 0;
  {
    const std::lock_guard<std::mutex> lock(run.files_mutex);
    if (run.waiting.empty() || run.cancelled.load(std::memory_order_relaxed)) return false;
    const std::size_t count = std::clamp<std::size_t>(run.waiting.size() / (run.jobs + 2), 1, kFilesPerTake);
    batch.resize(count);
    for (Taken& taken : batch) {
      taken.file = std::move(run.waiting.front());
      run.waiting.pop_front();
      taken.number = run.taken++;
    }
    // Every file before these that has been searched is joined or in `searched`, and no file
    // after them has been taken: lines beyond what those leave of the answer can only be counted.
    const std::lock_guard<std::mutex> results(run.results_mutex);
    cap = kMaxShown - std::min(kMaxShown, run.found.kept.size() + run.searched_kept);
  }
  for (Taken& taken : batch) {
    if (!search_file(taken.file, run.matcher, cap, buffer, taken.matches, stopped)) return false;
    cap -= std::min(cap, taken.matches.kept.size());
  }
  const std::lock_guard<std::mutex> lock(run.results_mutex);
  for (Taken& taken : batch) join_matches(run, taken.number, std::move(taken.matches));
  return true;
}

void end_job(GrepRun& run) {
  {
    const std::lock_guard<std::mutex> lock(run.files_mutex);
    --run.jobs;
  }
  run.settled.notify_all();
}

// One job of the pool: searches files while there are any, a turn of kTakesPerTurn takes at a
// time.
void help(const std::shared_ptr<GrepRun>& run) {
  const auto cancelled = [&run] { return run->cancelled.load(std::memory_order_relaxed); };
  try {
    std::string buffer;
    for (std::size_t takes = 0; takes < kTakesPerTurn; ++takes) {
      if (!search_next(*run, buffer, cancelled)) {
        end_job(*run);
        return;
      }
    }
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(run->results_mutex);
      if (!run->failure) run->failure = std::current_exception();
    }
    run->cancelled.store(true);
    end_job(*run);
    return;
  }
  run->pool.post([run] { help(run); });
}

// Raises the run's cancel flag when the caller leaves, however it leaves.
class CancelOnExit {
 public:
  explicit CancelOnExit(GrepRun& run) : run_(run) {}
  CancelOnExit(const CancelOnExit&) = delete;
  CancelOnExit& operator=(const CancelOnExit&) = delete;
  ~CancelOnExit() { run_.cancelled.store(true); }

 private:
  GrepRun& run_;
};

}  // namespace

Result<GrepFound> grep_files(std::string_view folder, const LineMatcher& matcher, const CompiledGlob* filter,
                             const StopFlag& stop, SearchPool& pool, std::size_t helpers) {
  // The jobs share the run: one that is still winding down after the caller has gone keeps it.
  const auto run = std::make_shared<GrepRun>(matcher, pool);
  const CancelOnExit cancel_on_exit(*run);
  // Files found are handed over a few at a time, and only when no searcher holds the list of
  // files (unless `always`), so that the walk never waits for the searchers.
  std::vector<WalkedFile> found_files;
  const auto hand_over = [&](bool always) {
    std::unique_lock<std::mutex> lock(run->files_mutex, std::defer_lock);
    if (always) {
      lock.lock();
    } else if (!lock.try_lock()) {
      return;
    }
    for (WalkedFile& file : found_files) run->waiting.push_back(std::move(file));
    found_files.clear();
    // Another job while there is work waiting for it: a job that finds nothing ends.
    std::size_t new_jobs = 0;
    while (run->jobs < helpers && run->waiting.size() > run->jobs * kFilesPerTake) {
      ++run->jobs;
      ++new_jobs;
    }
    lock.unlock();
    for (; new_jobs > 0; --new_jobs) pool.post([run] { help(run); });
  };
  const Result<bool> walked = walk_files(
      folder, kMaxWalkEntries, stop,
      [&](WalkedFile&& file) {
        if (filter != nullptr && !filter->matches(file.relative)) return;
        found_files.push_back(std::move(file));
        if (found_files.size() >= kFilesPerHandOver) hand_over(found_files.size() >= kMostFilesHeld);
      },
      ReadAhead{&pool, helpers});
  hand_over(true);
  if (!walked) return fail(walked.error());

  // The walk is done: this thread searches too.
  const auto stopped = [&stop] { return stop_asked(stop); };
  std::string buffer;
  while (search_next(*run, buffer, stopped)) {
  }
  {
    std::unique_lock<std::mutex> lock(run->files_mutex);
    while (run->jobs > 0 && !stop_asked(stop)) run->settled.wait_for(lock, kStopCheck);
  }
  if (stop_asked(stop)) return fail(std::string(kStoppedText));
  const std::lock_guard<std::mutex> lock(run->results_mutex);
  // As when the caller's own search throws: the blocking pool's job ends with the exception.
  if (run->failure) std::rethrow_exception(run->failure);
  GrepFound found = std::move(run->found);
  found.limit_reached = *walked;
  return found;
}

}  // namespace orvanta::dev
