#include "screen/screenshot_buffers.hpp"

#include <utility>

namespace orvanta::screen {

std::unique_ptr<ScreenshotBuffers> BufferShelf::take() {
  {
    std::lock_guard lock(mutex_);
    if (kept_) return std::move(kept_);
  }
  return std::make_unique<ScreenshotBuffers>();
}

void BufferShelf::put_back(std::unique_ptr<ScreenshotBuffers> buffers) {
  std::lock_guard lock(mutex_);
  if (!kept_) kept_ = std::move(buffers);
}

LentBuffers::LentBuffers(std::shared_ptr<BufferShelf> shelf, std::unique_ptr<ScreenshotBuffers> buffers)
    : shelf_(std::move(shelf)), buffers_(std::move(buffers)) {}

LentBuffers::~LentBuffers() {
  if (shelf_ && buffers_) shelf_->put_back(std::move(buffers_));
}

LentBuffers& LentBuffers::operator=(LentBuffers&& other) noexcept {
  if (this != &other) {
    if (shelf_ && buffers_) shelf_->put_back(std::move(buffers_));
    shelf_ = std::move(other.shelf_);
    buffers_ = std::move(other.buffers_);
  }
  return *this;
}

}  // namespace orvanta::screen
