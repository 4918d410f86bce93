/*
 * Turns jobs and timer ticks into messages to a hidden window, so that they run whenever the
 * thread's message loop turns, a nested one included.
 */
#include "webview2_stand_in_loop_windows.hpp"

#include "webview2_stand_in_module_windows.hpp"

namespace orvanta::shell::stand_in {
namespace {

constexpr UINT kRunJob = WM_APP + 1;
constexpr UINT_PTR kTimer = 1;
constexpr wchar_t kClassName[] = L"OrvantaWebViewStandInLoop";

}  // namespace

Loop::Loop(std::function<void()> on_timer) : on_timer_(std::move(on_timer)) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = this_module();
  window_class.lpszClassName = kClassName;
  ::RegisterClassExW(&window_class);
  // A message-only window is never shown and gets no broadcasts.
  window_ =
      ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), nullptr);
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void Loop::post(std::function<void()> job) {
  jobs_.push_back(std::move(job));
  ::PostMessageW(window_, kRunJob, 0, 0);
}

// Zero or less becomes 1 ms. The id is the same each time, so a new start replaces the running
// timer.
void Loop::start_timer(int ms) { ::SetTimer(window_, kTimer, static_cast<UINT>(ms > 0 ? ms : 1), nullptr); }

void Loop::stop_timer() { ::KillTimer(window_, kTimer); }

// One job a message: a job that runs a nested message loop (a dialog) lets the next ones run
// from there, in order.
void Loop::run_one() {
  if (jobs_.empty()) return;
  // Taken off the queue before it runs: a nested loop inside the job would otherwise find it at
  // the front and run it again.
  std::function<void()> job = std::move(jobs_.front());
  jobs_.pop_front();
  job();
}

LRESULT CALLBACK Loop::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* loop = reinterpret_cast<Loop*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (loop != nullptr && message == kRunJob) {
    loop->run_one();
    return 0;
  }
  if (loop != nullptr && message == WM_TIMER && wparam == kTimer) {
    // A Windows timer repeats until killed. Stopping it first also spares a timer that the
    // callback starts.
    loop->stop_timer();
    loop->on_timer_();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvanta::shell::stand_in
