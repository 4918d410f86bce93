#include "agent/jobs.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <tuple>
#include <variant>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "base/text_cuts.hpp"

namespace orvanta::agent {
namespace {

namespace asio = async::asio;
using async::operator||;
using json::Json;

std::string new_job_id() {
  std::array<std::uint8_t, 4> bytes{};
  if (!random_bytes(bytes)) {
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
  }
  return "job-" + hex_lower(bytes);
}

std::string_view status_name(JobState state) {
  switch (state) {
    case JobState::Running: return "running";
    case JobState::Exited: return "exited";
    case JobState::Stopped: return "stopped";
  }
  return "stopped";
}

// Reads one of the job's pipes to its end (or its first read error) into the job's output. A
// character whose bytes straddle two reads waits for its rest, so it arrives whole.
async::Task<void> pump_job_output(JobPtr job, platform::OutputPipe pipe) {
  std::array<char, kJobReadChunk> buffer{};
  std::string pending;  // bytes read and not yet appended: the start of an unfinished character
  for (;;) {
    const Result<std::size_t> got = co_await pipe.read_some(buffer);
    const std::size_t count = got ? *got : 0;
    if (count > 0) {
      pending.append(buffer.data(), count);
      const std::size_t complete = pending.size() - text::incomplete_utf8_tail(pending);
      if (complete > 0) {
        append_job_output(*job, text::decode_utf8_lossy(std::string_view(pending).substr(0, complete)),
                          kJobOutputKeep);
        pending.erase(0, complete);
      }
    }
    if (count == 0) {
      if (!pending.empty()) append_job_output(*job, text::decode_utf8_lossy(pending), kJobOutputKeep);
      co_return;
    }
  }
}

// Owns the job's process: records how it ended, by itself or by the stop signal. A job runs
// while any process of its command's tree does, so that a shell that ended while something it
// started runs on (and writes on) is still a running job, and its stop ends all of it.
async::Task<void> wait_job(JobPtr job, platform::ChildProcess child) {
  auto first = co_await (child.wait_for_tree() || job->stop_signal.wait());
  if (first.index() == 0) {
    const auto& ended = std::get<0>(first);
    job->set_status(ended ? JobStatus{JobState::Exited, *ended} : JobStatus{JobState::Stopped, 0});
    co_return;
  }
  if (child.kill()) {
    auto ignored = co_await child.wait_for_tree();
    (void)ignored;
  }
  job->set_status(JobStatus{JobState::Stopped, 0});
}

// The job's output cut to its last `tail` characters.
Json view_without_output(const Job& job, std::string_view id) {
  const JobStatus status = job.status();
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(async::Clock::now() - job.started).count();
  Json view = Json::object();
  view["job"] = std::string(id);
  view["command"] = text::cut_text(job.command, kJobCommandShown, false);
  view["status"] = std::string(status_name(status.state));
  view["exit_code"] = status.state == JobState::Exited ? Json(status.exit_code) : Json(nullptr);
  view["seconds"] = static_cast<std::int64_t>(seconds);
  return view;
}

}  // namespace

Job::Job(std::string command_text, async::Executor executor)
    : command(std::move(command_text)), started(async::Clock::now()), stop_signal(std::move(executor)) {}

JobStatus Job::status() const {
  std::lock_guard lock(status_mutex_);
  return status_;
}

void Job::set_status(JobStatus status) {
  std::lock_guard lock(status_mutex_);
  status_ = status;
}

std::string Job::output() const {
  std::lock_guard lock(output_mutex_);
  return output_;
}

std::uint64_t JobTable::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool job_running(const Job& job) { return job.status().state == JobState::Running; }

std::string draw_job_id(const std::function<std::string()>& draw,
                        const std::function<bool(std::string_view)>& taken) {
  std::string id = draw();
  while (taken(id)) id = draw();
  return id;
}

JobSlot& JobSlot::operator=(JobSlot&& other) noexcept {
  if (this != &other) {
    release();
    table_ = std::exchange(other.table_, nullptr);
  }
  return *this;
}

JobSlot::~JobSlot() { release(); }

void JobSlot::release() {
  if (table_ == nullptr) return;
  std::lock_guard lock(table_->mutex_);
  --table_->reserved_;
  table_ = nullptr;
}

Result<JobSlot> reserve_job_slot(JobTable& table) {
  std::lock_guard lock(table.mutex_);
  std::size_t running = table.reserved_;
  for (const auto& entry : table.entries_) {
    if (job_running(*entry.second)) ++running;
  }
  if (running >= kMaxRunningJobs) {
    return fail(std::to_string(kMaxRunningJobs) + " jobs are running already: stop one (dev_job) first.");
  }
  ++table.reserved_;
  return JobSlot(&table);
}

std::string start_job(JobSlot slot, std::string command, platform::ChildProcess child,
                      std::uint64_t generation) {
  JobTable& table = *std::exchange(slot.table_, nullptr);
  std::lock_guard lock(table.mutex_);
  --table.reserved_;  // the place becomes the new entry under this same lock
  while (table.entries_.size() >= kMaxJobEntries) {
    auto ended = std::find_if(table.entries_.begin(), table.entries_.end(),
                              [](const auto& entry) { return !job_running(*entry.second); });
    if (ended == table.entries_.end()) break;
    table.entries_.erase(ended);
  }

  // Drawn again while the table holds it, so that every id names one job.
  std::string id = draw_job_id(new_job_id, [&](std::string_view drawn) {
    return std::any_of(table.entries_.begin(), table.entries_.end(),
                       [&](const auto& entry) { return entry.first == drawn; });
  });

  const async::Executor executor = child.executor();
  auto job = std::make_shared<Job>(std::move(command), executor);
  platform::OutputPipe standard_output = std::move(child.standard_output());
  platform::OutputPipe standard_error = std::move(child.standard_error());
  async::spawn(executor, pump_job_output(job, std::move(standard_output)));
  async::spawn(executor, pump_job_output(job, std::move(standard_error)));
  async::spawn(executor, wait_job(job, std::move(child)));
  table.entries_.emplace_back(id, job);

  // The switches that allow jobs were turned off (and the jobs stopped) after the caller checked
  // them: this job is stopped as if it had been running then.
  if (generation != table.generation_) job->stop_signal.fire();
  return id;
}

Result<std::string> start_job(JobTable& table, std::string command, platform::ChildProcess child,
                              std::uint64_t generation) {
  ASSIGN_OR_RETURN(JobSlot slot, reserve_job_slot(table));
  return start_job(std::move(slot), std::move(command), std::move(child), generation);
}

JobPtr find_job(JobTable& table, std::string_view id) {
  std::lock_guard lock(table.mutex_);
  for (const auto& entry : table.entries_) {
    if (entry.first == id) return entry.second;
  }
  return nullptr;
}

Json list_jobs(JobTable& table) {
  std::lock_guard lock(table.mutex_);
  Json views = Json::array();
  for (const auto& entry : table.entries_) views.push_back(view_without_output(*entry.second, entry.first));
  return views;
}

bool stop_job(JobTable& table, std::string_view id) {
  JobPtr job = find_job(table, id);
  if (!job || !job_running(*job)) return false;
  job->stop_signal.fire();
  return true;
}

std::size_t stop_all_jobs(JobTable& table) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(table.mutex_);
    ++table.generation_;
    ids.reserve(table.entries_.size());
    for (const auto& entry : table.entries_) ids.push_back(entry.first);
  }
  std::size_t signalled = 0;
  for (const auto& id : ids) {
    if (stop_job(table, id)) ++signalled;
  }
  return signalled;
}

Json job_view(const Job& job, std::string_view id, std::size_t tail) {
  Json view = view_without_output(job, id);
  view["output"] = text::cut_text(job.output(), tail, true);
  return view;
}

void append_job_output(Job& job, std::string_view chunk, std::size_t keep) {
  std::lock_guard lock(job.output_mutex_);
  job.output_.append(chunk);
  if (text::char_count(job.output_) > 2 * keep)
    job.output_ = std::string(text::last_chars(job.output_, keep));
}

}  // namespace orvanta::agent
