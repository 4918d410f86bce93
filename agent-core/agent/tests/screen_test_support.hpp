// A screen for the Agent's tests: a small flat picture, a fixed size, and every action it is asked
// to perform recorded; each operation can be replaced by the test.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "screen/screen_backend.hpp"

namespace orvanta::testing {

class FakeScreen : public screen::ScreenBackend {
 public:
  static constexpr std::uint32_t kWidth = 64;
  static constexpr std::uint32_t kHeight = 48;

  static screen::ScreenCapture flat_capture(std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
    screen::ScreenCapture capture;
    capture.picture.width = width;
    capture.picture.height = height;
    capture.picture.channels = 4;
    capture.picture.pixels.assign(std::size_t{width} * height * 4, 200);
    capture.cursor = screen::Point{10, 12};
    return capture;
  }

  std::function<Result<screen::ScreenCapture>()> on_capture = [] { return flat_capture(); };
  std::function<Result<screen::ScreenSize>()> on_size = [] { return screen::ScreenSize{kWidth, kHeight}; };
  std::function<Status<>(const screen::ScreenAction&, const screen::StopCheck&)> on_input =
      [](const screen::ScreenAction&, const screen::StopCheck&) -> Status<> { return done; };

  Result<screen::ScreenCapture> capture_screen() override {
    {
      std::lock_guard lock(mutex_);
      ++captures_;
    }
    return on_capture();
  }
  Result<screen::ScreenSize> screen_size() override { return on_size(); }
  Status<> perform_input(const screen::ScreenAction& action, const screen::StopCheck& stop) override {
    {
      std::lock_guard lock(mutex_);
      performed_.push_back(action);
    }
    return on_input(action, stop);
  }

  std::vector<screen::ScreenAction> performed() const {
    std::lock_guard lock(mutex_);
    return performed_;
  }
  int captures() const {
    std::lock_guard lock(mutex_);
    return captures_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<screen::ScreenAction> performed_;
  int captures_ = 0;
};

}  // namespace orvanta::testing
