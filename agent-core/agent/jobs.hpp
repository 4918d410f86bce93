// Developer background jobs: a shell command started in the background runs on as a job while
// its call returns at once. The JobTable holds the jobs in the order they were started; each job
// gathers its output into a bounded text and records how it ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/async.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/child_process.hpp"

namespace orvanta::agent {

inline constexpr std::size_t kMaxRunningJobs = 8;
inline constexpr std::size_t kMaxJobEntries = 30;
inline constexpr std::size_t kJobOutputKeep = 200000;  // cut back to this once twice as long
inline constexpr std::size_t kJobReadChunk = 8192;
inline constexpr std::size_t kJobCommandShown = 200;
inline constexpr std::size_t kJobTailMax = 30000;

enum class JobState { Running, Exited, Stopped };

struct JobStatus {
  JobState state = JobState::Running;
  std::int32_t exit_code = 0;  // meaningful when exited
};

// One job, shared by its table entry, its two output readers and its waiter.
class Job {
 public:
  Job(std::string command, async::Executor executor);

  const std::string command;
  const async::Clock::time_point started;

  // The stop signal: one permit, so a signal given before the waiter listens is not lost.
  async::WakeUp stop_signal;

  JobStatus status() const;
  void set_status(JobStatus status);
  std::string output() const;

 private:
  friend void append_job_output(Job& job, std::string_view chunk, std::size_t keep);

  mutable std::mutex output_mutex_;
  std::string output_;
  mutable std::mutex status_mutex_;
  JobStatus status_;
};

using JobPtr = std::shared_ptr<Job>;

class JobTable;

// A place among the running jobs, taken before a background command starts and filled by
// start_job: a command that the limit refuses is never started. Dropping an unused slot gives
// the place back.
class JobSlot {
 public:
  JobSlot(JobSlot&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}
  JobSlot& operator=(JobSlot&& other) noexcept;
  JobSlot(const JobSlot&) = delete;
  JobSlot& operator=(const JobSlot&) = delete;
  ~JobSlot();

 private:
  friend Result<JobSlot> reserve_job_slot(JobTable& table);
  friend std::string start_job(JobSlot slot, std::string command, platform::ChildProcess child,
                               std::uint64_t generation);
  explicit JobSlot(JobTable* table) : table_(table) {}
  void release();
  JobTable* table_ = nullptr;
};

// The Agent's jobs under one lock, oldest first.
class JobTable {
 public:
  JobTable() = default;
  JobTable(const JobTable&) = delete;
  JobTable& operator=(const JobTable&) = delete;

  // Raised by every stop_all_jobs. A caller that may start a job reads it before checking the
  // switches that allow jobs and hands it to start_job: a job started after a stop_all_jobs
  // that came in between is stopped at once, so no job outlives a switch turned off.
  std::uint64_t generation() const;

 private:
  friend class JobSlot;
  friend Result<JobSlot> reserve_job_slot(JobTable& table);
  friend std::string start_job(JobSlot slot, std::string command, platform::ChildProcess child,
                               std::uint64_t generation);
  friend JobPtr find_job(JobTable& table, std::string_view id);
  friend json::Json list_jobs(JobTable& table);
  friend std::size_t stop_all_jobs(JobTable& table);

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, JobPtr>> entries_;
  std::uint64_t generation_ = 0;
  std::size_t reserved_ = 0;  // slots taken and not yet filled: they count as running jobs
};

// An id for a new job: drawn with `draw` again and again while `taken` says it is in use.
std::string draw_job_id(const std::function<std::string()>& draw,
                        const std::function<bool(std::string_view)>& taken);

// A place for one more running job, or "8 jobs are running already: stop one (dev_job) first."
// when the running jobs and the places already taken make eight.
Result<JobSlot> reserve_job_slot(JobTable& table);

// Enters the started child as a new running job in the place taken for it and gives its id
// ("job-" and 8 hex digits, none of the table's). `generation` is the table's generation read
// before the caller checked its switches. The job runs until the child ends, or of a child started
// as a whole tree until its tree ends; its stop ends all of that.
std::string start_job(JobSlot slot, std::string command, platform::ChildProcess child,
                      std::uint64_t generation);

// reserve_job_slot and start_job in one, for a child that is already running: a refused child is
// dropped, which kills it.
Result<std::string> start_job(JobTable& table, std::string command, platform::ChildProcess child,
                              std::uint64_t generation);

// The first job with that id, or null.
JobPtr find_job(JobTable& table, std::string_view id);

// The views of all jobs in table order, each without its `output` member.
json::Json list_jobs(JobTable& table);

// True when a job with that id was running and has now been signalled to stop.
bool stop_job(JobTable& table, std::string_view id);

// Signals every running job and gives how many were signalled; does not wait for them to end.
std::size_t stop_all_jobs(JobTable& table);

bool job_running(const Job& job);

// {job, command, status, exit_code, seconds, output} with the output's last `tail` characters.
json::Json job_view(const Job& job, std::string_view id, std::size_t tail);

// Appends a chunk to the job's output; beyond twice `keep` characters only the last `keep` stay.
void append_job_output(Job& job, std::string_view chunk, std::size_t keep);

}  // namespace orvanta::agent
