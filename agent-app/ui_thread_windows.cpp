// The UI thread's jobs on Windows: a queue under its own lock, and a message-only window of the
// UI thread that a posted message wakes to run what is queued. Jobs run outside the lock, so a
// job may queue further jobs.
#include <windows.h>

#include <deque>
#include <mutex>
#include <utility>

#include "ui_loop_windows.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {

namespace {

constexpr UINT kRunJobs = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"OrvantaAgentUiJobs";

struct JobQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> jobs;
  HWND window = nullptr;  // the running loop's window, null while no loop runs
};

JobQueue& job_queue() {
  static JobQueue queue;
  return queue;
}

void run_queued_jobs() {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(job_queue().mutex);
    jobs.swap(job_queue().jobs);
  }
  for (std::function<void()>& job : jobs) job();
}

LRESULT CALLBACK job_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunJobs) {
    run_queued_jobs();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void post_to_ui(std::function<void()> job) {
  HWND window = nullptr;
  {
    std::lock_guard lock(job_queue().mutex);
    job_queue().jobs.push_back(std::move(job));
    window = job_queue().window;
  }
  // Without a loop the job waits in the queue for the next one to start.
  if (window != nullptr) ::PostMessageW(window, kRunJobs, 0, 0);
}

bool run_ui_loop() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW kind{};
  kind.lpfnWndProc = job_window_procedure;
  kind.hInstance = instance;
  kind.lpszClassName = kWindowClass;
  if (::RegisterClassW(&kind) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  HWND window =
      ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (window == nullptr) return false;
  {
    std::lock_guard lock(job_queue().mutex);
    job_queue().window = window;
  }
  ::PostMessageW(window, kRunJobs, 0, 0);  // the jobs queued before the loop started
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  {
    std::lock_guard lock(job_queue().mutex);
    job_queue().window = nullptr;
  }
  ::DestroyWindow(window);
  return true;
}

void stop_ui_loop() {
  post_to_ui([] { ::PostQuitMessage(0); });
}

}  // namespace orvanta::shell
