// The large buffers of a screenshot: the captured pixels, the scaled picture and the JPEG. A
// screen keeps one set between its captures and lends it to each capture in turn, so that a
// screenshot does not map and fault megabytes of fresh memory every time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "images/picture.hpp"

namespace orvanta::screen {

struct ScreenshotBuffers {
  std::vector<std::uint8_t> pixels;  // the capture's pixels, between captures
  images::Picture scaled;
  images::JpegEncoder jpeg;
};

// Where a screen keeps its one set. Shared by reference counting: a capture holds it until the
// capture ends.
class BufferShelf {
 public:
  // The kept set, or a new empty one when it is lent out (two captures at once).
  std::unique_ptr<ScreenshotBuffers> take();
  // Kept, unless a set is kept already: then this one goes.
  void put_back(std::unique_ptr<ScreenshotBuffers> buffers);

 private:
  std::mutex mutex_;  // held only to take or put back
  std::unique_ptr<ScreenshotBuffers> kept_;
};

// A set lent to one capture, put back on its shelf when it ends.
class LentBuffers {
 public:
  LentBuffers() = default;
  LentBuffers(std::shared_ptr<BufferShelf> shelf, std::unique_ptr<ScreenshotBuffers> buffers);
  ~LentBuffers();
  LentBuffers(LentBuffers&& other) noexcept = default;
  LentBuffers& operator=(LentBuffers&& other) noexcept;

  // The set, or null for a capture made without one.
  ScreenshotBuffers* get() const { return buffers_.get(); }

 private:
  std::shared_ptr<BufferShelf> shelf_;
  std::unique_ptr<ScreenshotBuffers> buffers_;
};

}  // namespace orvanta::screen
