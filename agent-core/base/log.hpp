// The agent's structured log: one line per event,
//   2026-12-15T05:09:11.123456Z  INFO agent_core::agent: event_name field="text" other=shown
// Text values are written between double quotes in a debug form; shown values (paths, errors,
// numbers, switches) as they are displayed. Every value is escaped so that outside text can never
// break a line or forge another event.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::log {

enum class Level { Info, Warn, Error };

// Targets: the part of the program that writes the event.
inline constexpr std::string_view kApprovals = "agent_core::approvals";
inline constexpr std::string_view kAgent = "agent_core::agent";
inline constexpr std::string_view kCloud = "agent_core::cloud";
inline constexpr std::string_view kSkills = "agent_core::skills";
inline constexpr std::string_view kShell = "orvanta_agent";

// One named field of an event. Build it with text(), shown(), number() or flag().
struct Field {
  std::string_view name;
  std::string value;  // already in its written form
};
Field text(std::string_view name, std::string_view value);
Field shown(std::string_view name, std::string_view value);
Field number(std::string_view name, std::int64_t value);
Field flag(std::string_view name, bool value);

// Where lines go. write_line receives one whole line without its line break.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write_line(std::string_view line) = 0;
};

// Installs the process-wide sink (nullptr: events are dropped). Thread-safe.
void set_sink(std::shared_ptr<Sink> sink);

// The sinks of the system's outputs write one line in one write, under a lock of their own, so
// that lines of several threads never mix.

// The standard error stream.
std::shared_ptr<Sink> standard_error_sink();

// A log file, kept open while the sink lives.
class FileSink : public Sink {
 public:
  // Pushes what was written to the disk.
  virtual void flush() = 0;
};

// The file at `path` (UTF-8), made empty (or made) and written from its start; nullptr when it
// cannot be opened so.
std::shared_ptr<FileSink> file_sink(std::string_view path);

// Formats one event line (without its line break) with the given UTC time in microseconds.
std::string format_line(std::int64_t unix_micros, Level level, std::string_view target,
                        std::string_view message, std::initializer_list<Field> fields);

void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});
inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  event(Level::Warn, target, message, fields);
}

// Remembers the warnings of one kind that the last pass of a repeated reader raised (a reader that
// runs at every status read of the window, once a second), so that each warning is written when
// it appears rather than at every pass.
class RepeatedWarnings {
 public:
  // Given the keys of this pass's warnings, returns whether each is new since the last pass (in
  // the order given) and remembers this pass's keys in place of the last.
  std::vector<bool> take_pass(const std::vector<std::string>& keys);

 private:
  std::mutex mutex_;
  std::set<std::string> last_;
};

}  // namespace orvanta::log
