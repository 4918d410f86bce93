/*
 * Runs queued jobs on a fixed set of threads that share one queue under one mutex. Both ways of
 * handing in a job end in add, which queues it and wakes a thread. The threads loop in serve,
 * where a job runs after the lock is released, so it may itself post more jobs.
 */
#include "dev/search_pool.hpp"

#include <utility>

#include "platform/processors.hpp"

namespace orvanta::dev {

SearchPool::SearchPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

SearchPool::~SearchPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

SearchPool& SearchPool::shared() {
  // Never destroyed: a search that was given up may still be winding down while the process
  // ends.
  static SearchPool* const pool = new SearchPool(platform::usable_processors());
  return *pool;
}

void SearchPool::post(std::function<void()> job) { add(std::move(job), false); }

void SearchPool::post_first(std::function<void()> job) { add(std::move(job), true); }

void SearchPool::add(std::function<void()> job, bool first) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (first) {
      // Jobs put in front run newest first: A and then B, both waiting, run as B, A.
      jobs_.push_front(std::move(job));
    } else {
      jobs_.push_back(std::move(job));
    }
  }
  wake_.notify_one();
}

void SearchPool::serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      // Raising ending_ also ends the wait, but a thread leaves only on an empty queue, so queued
      // jobs still run before the joins return.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace orvanta::dev
