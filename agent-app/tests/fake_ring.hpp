// A stand-in for the pointer ring's window in the screen's tests: it records the shows and hides
// asked of it, and acknowledges a hide (or not) as told, at once or once the test lets it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "pointer_ring.hpp"

namespace orvanta::shell::testing {

class FakeRing : public PointerRing {
 public:
  void show(std::int32_t left, std::int32_t top) override {
    std::lock_guard lock(mutex_);
    shows_.emplace_back(left, top);
  }
  void hide_if(std::function<bool()> still_wanted) override {
    const bool wanted = still_wanted();
    std::lock_guard lock(mutex_);
    ++asked_;
    hidden_ += wanted ? 1 : 0;
  }
  std::optional<std::chrono::steady_clock::time_point> hide_and_wait(std::chrono::milliseconds) override {
    std::unique_lock lock(mutex_);
    ++waited_;
    let_go_.wait(lock, [this] { return !holding_; });
    if (!acknowledge_) return std::nullopt;
    return left_screen_;
  }

  void acknowledge(bool on) {
    std::lock_guard lock(mutex_);
    acknowledge_ = on;
  }
  // While held, a hide_and_wait waits until the test lets it go: the test acts meanwhile.
  void hold_hiding(bool on) {
    {
      std::lock_guard lock(mutex_);
      holding_ = on;
    }
    let_go_.notify_all();
  }
  void left_screen(std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(mutex_);
    left_screen_ = at;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> shows() const {
    std::lock_guard lock(mutex_);
    return shows_;
  }
  int asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  int hidden() const {
    std::lock_guard lock(mutex_);
    return hidden_;
  }
  int waited() const {
    std::lock_guard lock(mutex_);
    return waited_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable let_go_;
  bool holding_ = false;
  std::vector<std::pair<std::int32_t, std::int32_t>> shows_;
  int asked_ = 0;
  int hidden_ = 0;
  int waited_ = 0;
  bool acknowledge_ = true;
  std::chrono::steady_clock::time_point left_screen_{};
};

}  // namespace orvanta::shell::testing
