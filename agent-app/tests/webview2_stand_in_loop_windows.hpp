// The stand-in runtime's work on the UI thread: a message-only window of that thread through
// which queued jobs and the one timer come back from its message loop, in order, without ever
// blocking the thread.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>

namespace orvanta::shell::stand_in {

class Loop {
 public:
  // Makes the window on the calling thread, which becomes the UI thread.
  explicit Loop(std::function<void()> on_timer);
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Runs `job` from the message loop, after the jobs queued before it.
  void post(std::function<void()> job);
  // Calls the timer's function from the message loop after `ms`; again replaces the one before.
  void start_timer(int ms);
  void stop_timer();

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_one();

  HWND window_ = nullptr;
  std::deque<std::function<void()>> jobs_;
  std::function<void()> on_timer_;
};

}  // namespace orvanta::shell::stand_in
