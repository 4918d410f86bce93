// The desktop's screen for the Agent's screen tools. Start-up makes it before the application
// exists, with an empty slot for the application handle (the pointer ring's window fills it) and
// the pointer flash count at 0, both under one lock; it is shared by reference counting.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace orvanta::shell {

struct App;

class DesktopScreen {
 public:
  DesktopScreen() = default;
  DesktopScreen(const DesktopScreen&) = delete;
  DesktopScreen& operator=(const DesktopScreen&) = delete;

  // The application handle, once the pointer window has been made; null before.
  App* app() const;
  void set_app(App* app);

  // Raises the flash count by one and gives the raised count.
  std::uint64_t raise_flash_count();
  std::uint64_t flash_count() const;

 private:
  mutable std::mutex mutex_;  // guards both members; held only to read or change them
  App* app_ = nullptr;
  std::uint64_t flash_count_ = 0;
};

using DesktopScreenPtr = std::shared_ptr<DesktopScreen>;

}  // namespace orvanta::shell
