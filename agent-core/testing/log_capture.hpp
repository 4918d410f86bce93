// Installs a sink that keeps every log line for the lifetime of the object.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace orvanta::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // The lines whose event name (the word after "target: ") is `event`.
  std::vector<std::string> events(const std::string& event) const;
  void clear();

 private:
  struct Store;
  std::shared_ptr<Store> store_;
};

}  // namespace orvanta::testing
