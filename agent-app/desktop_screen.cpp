#include "desktop_screen.hpp"

namespace orvanta::shell {

App* DesktopScreen::app() const {
  std::lock_guard lock(mutex_);
  return app_;
}

void DesktopScreen::set_app(App* app) {
  std::lock_guard lock(mutex_);
  app_ = app;
}

std::uint64_t DesktopScreen::raise_flash_count() {
  std::lock_guard lock(mutex_);
  return ++flash_count_;
}

std::uint64_t DesktopScreen::flash_count() const {
  std::lock_guard lock(mutex_);
  return flash_count_;
}

}  // namespace orvanta::shell
