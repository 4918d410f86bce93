// The stand-in runtime of one process: made by the first call of its entry point, on the thread
// that called, which is its UI thread from then on. It holds the views in the order they were
// made (numbered from 1), the log, and the script it plays on that thread's message loop.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webview2_stand_in_files_windows.hpp"
#include "webview2_stand_in_loop_windows.hpp"
#include "webview2_stand_in_player.hpp"
#include "webview2_stand_in_view_windows.hpp"

namespace orvanta::shell::stand_in {

class Runtime final : public Stage {
 public:
  // The process's runtime, made on the first call.
  static Runtime& get();

  View& make_view(HWND parent);
  void post(std::function<void()> job) { loop_.post(std::move(job)); }
  // A view loaded a page or had a reply.
  void poke() { player_.poke(); }
  UINT64 next_navigation() { return ++navigations_; }

  bool loaded(int view) const override;
  int replies(int view) const override;
  void run(const Command& command) override;
  void log(const std::string& line) override { log_.line(line); }
  void post_step() override;
  void start_timer(int ms) override { loop_.start_timer(ms); }
  void stop_timer() override { loop_.stop_timer(); }

 private:
  Runtime();
  View* view(int number) const;

  Log log_;
  Loop loop_;
  Player player_;
  std::vector<std::unique_ptr<View>> views_;
  UINT64 navigations_ = 0;
};

}  // namespace orvanta::shell::stand_in
