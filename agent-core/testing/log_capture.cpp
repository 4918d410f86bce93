/*
 * Keeps log lines in a mutex-guarded store that the capture installs as the log sink, so tests can
 * read copies while other threads may still log.
 */
#include "testing/log_capture.hpp"

namespace orvanta::testing {

struct LogCapture::Store : log::Sink {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
  void write_line(std::string_view line) override {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  }
};

LogCapture::LogCapture() : store_(std::make_shared<Store>()) { log::set_sink(store_); }
LogCapture::~LogCapture() { log::set_sink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(store_->mutex);
  return store_->lines;
}

std::vector<std::string> LogCapture::events(const std::string& event) const {
  std::vector<std::string> found;
  for (const auto& line : lines()) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const auto rest = std::string_view(line).substr(colon + 2);
    // The name must end at a blank or at the line's end: for "poll", "net: poll id=1" matches but
    // "net: polled" does not.
    if (rest.substr(0, event.size()) == event && (rest.size() == event.size() || rest[event.size()] == ' ')) {
      found.push_back(line);
    }
  }
  return found;
}

void LogCapture::clear() {
  std::lock_guard lock(store_->mutex);
  store_->lines.clear();
}

}  // namespace orvanta::testing
