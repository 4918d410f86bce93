// A pointer ring whose window lives on the UI thread: every request from another thread is a job
// queued there that holds the ring itself, so a job that runs late still finds it. It keeps the
// count of shows asked for and carried out, so that a capture finds a ring already off the screen
// without asking the UI thread. The window's own calls are the system's ring's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "pointer_ring.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {

class QueuedPointerRing : public PointerRing, public std::enable_shared_from_this<QueuedPointerRing> {
 public:
  using Clock = std::chrono::steady_clock;

  void show(std::int32_t left, std::int32_t top) final {
    ++shows_asked_;
    post_to_ui([self = shared_from_this(), left, top] {
      self->show_window(left, top);
      ++self->shows_done_;
    });
  }

  void hide_if(std::function<bool()> still_wanted) final {
    post_to_ui([self = shared_from_this(), still_wanted = std::move(still_wanted)] {
      if (still_wanted()) self->hide_now();
    });
  }

  std::optional<Clock::time_point> hide_and_wait(std::chrono::milliseconds limit) final {
    if (on_ui_thread()) {
      hide_now();
      return left_screen();
    }
    {
      // Hidden by then, and no show asked for since: the ring is off the screen already.
      std::lock_guard lock(mutex_);
      if (hidden_after_ == shows_asked_.load()) return left_screen_;
    }
    auto hidden = std::make_shared<std::promise<void>>();
    std::future<void> acknowledged = hidden->get_future();
    post_to_ui([self = shared_from_this(), hidden] {
      self->hide_now();
      hidden->set_value();
    });
    if (acknowledged.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return left_screen();
  }

 protected:
  // Made on the UI thread.
  QueuedPointerRing() : ui_thread_(std::this_thread::get_id()) {}

  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  // Runs `job` at once on the UI thread, else queues it there: for the window's end, which may
  // come on whichever thread let the ring go last.
  void run_on_ui(std::function<void()> job) const {
    if (on_ui_thread()) {
      job();
    } else {
      post_to_ui(std::move(job));
    }
  }

  // On the UI thread: the window at (left, top), kRingSize square, shown on top of everything
  // without taking the focus, its pulse started again.
  virtual void show_window(std::int32_t left, std::int32_t top) = 0;
  // On the UI thread: hides the window and returns once the screen no longer shows it; whether
  // it was showing.
  virtual bool hide_window() = 0;

 private:
  void hide_now() {
    const bool showing = hide_window();
    std::lock_guard lock(mutex_);
    if (showing) left_screen_ = Clock::now();
    hidden_after_ = shows_done_;
  }

  Clock::time_point left_screen() {
    std::lock_guard lock(mutex_);
    return left_screen_;
  }

  const std::thread::id ui_thread_;
  std::atomic<std::uint64_t> shows_asked_{0};  // shows asked for, from any thread
  std::uint64_t shows_done_ = 0;               // UI thread only: shows carried out
  std::mutex mutex_;                           // held only to read or change the two below
  std::uint64_t hidden_after_ = 0;             // the shows done when the window was last hidden
  Clock::time_point left_screen_{};            // when a showing ring was last hidden
};

}  // namespace orvanta::shell
