// The threads that content searches run on: one set for the whole process, as many as the
// processors it may use, shared by every search at once. A search hands it jobs that each take
// a few files and then give way (see grep_search.hpp), so that searches running together share
// the threads in turn, and no search takes threads of the runtime's blocking pool beyond the
// one its call runs on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvanta::dev {

class SearchPool {
 public:
  explicit SearchPool(std::size_t threads);
  // Ends the threads once the jobs handed in have run.
  ~SearchPool();
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;

  // The pool of the process, made at first use with one thread for each processor it may use.
  // It lives as long as the process.
  static SearchPool& shared();

  std::size_t threads() const { return threads_.size(); }

  // Runs `job` on one of the threads, after the jobs handed in before it. Never waits.
  void post(std::function<void()> job);
  // Runs `job` before every job waiting: for short jobs that others wait for.
  void post_first(std::function<void()> job);

 private:
  void serve();
  void add(std::function<void()> job, bool first);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orvanta::dev
