// Where the events go, the same on every system: the system part says whether the standard error
// stream is a terminal.
#include "log_setup.hpp"

#include <memory>
#include <mutex>

#include "base/log.hpp"
#include "make_folders.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::shell {

namespace {

// agent.log, kept open until the process ends; none without a log file.
struct LogFile {
  std::mutex mutex;
  std::shared_ptr<log::FileSink> sink;
};

LogFile& log_file() {
  static LogFile* const file = new LogFile;
  return *file;
}

}  // namespace

void setup_logging(const std::string& state_dir) {
  if (error_stream_is_terminal()) {
    log::set_sink(log::standard_error_sink());
    return;
  }
  (void)make_folders(state_dir);  // a failure shows as the log file's own failure below
  const std::string path = platform::join_path(state_dir, kLogFileName);
  std::shared_ptr<log::FileSink> sink = log::file_sink(path);
  log::set_sink(sink);
  std::lock_guard lock(log_file().mutex);
  log_file().sink = std::move(sink);
}

void flush_log() {
  std::shared_ptr<log::FileSink> sink;
  {
    std::lock_guard lock(log_file().mutex);
    sink = log_file().sink;
  }
  if (sink) sink->flush();
}

}  // namespace orvanta::shell
