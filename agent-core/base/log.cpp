#include "base/log.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "base/log_output.hpp"
#include "base/text.hpp"
#include "base/unicode.hpp"

namespace orvanta::log {
namespace {

// The process-wide sink. Deliberately never destroyed, so that events written while the
// process exits still find a valid (if empty) slot.
struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<Sink> sink;
};

SinkSlot& sink_slot() {
  static SinkSlot* const slot = new SinkSlot;
  return *slot;
}

std::shared_ptr<Sink> current_sink() {
  SinkSlot& slot = sink_slot();
  std::lock_guard lock(slot.mutex);
  return slot.sink;
}

std::string_view level_word(Level level) {
  switch (level) {
    case Level::Info: return " INFO";
    case Level::Warn: return " WARN";
    case Level::Error: return "ERROR";
  }
  return "ERROR";
}

// Appends `value` in decimal with at least `width` digits.
void append_number(std::string& out, std::int64_t value, int width) {
  char digits[24];
  int length = 0;
  const bool negative = value < 0;
  // Work with the negative value so that the smallest int64 needs no special case.
  std::int64_t rest = negative ? value : -value;
  do {
    digits[length++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative) out.push_back('-');
  for (int pad = length; pad < width; ++pad) out.push_back('0');
  while (length > 0) out.push_back(digits[--length]);
}

// The proleptic Gregorian date of a day counted from 1970-01-01.
struct Date {
  std::int64_t year;
  int month;
  int day;
};

Date civil_from_days(std::int64_t days) {
  days += 719468;  // days from 0000-03-01
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 = March
  const auto day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// 2026-12-15T05:09:11.123456Z
void append_time(std::string& out, std::int64_t unix_micros) {
  constexpr std::int64_t kMicrosPerSecond = 1'000'000;
  constexpr std::int64_t kSecondsPerDay = 86'400;
  std::int64_t seconds = unix_micros / kMicrosPerSecond;
  std::int64_t micros = unix_micros % kMicrosPerSecond;
  if (micros < 0) {
    micros += kMicrosPerSecond;
    --seconds;
  }
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t second_of_day = seconds % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  const Date date = civil_from_days(days);
  append_number(out, date.year, 4);
  out.push_back('-');
  append_number(out, date.month, 2);
  out.push_back('-');
  append_number(out, date.day, 2);
  out.push_back('T');
  append_number(out, second_of_day / 3600, 2);
  out.push_back(':');
  append_number(out, second_of_day / 60 % 60, 2);
  out.push_back(':');
  append_number(out, second_of_day % 60, 2);
  out.push_back('.');
  append_number(out, micros, 6);
  out.push_back('Z');
}

// Characters that could break a line or hide in it: control, format and line or paragraph
// separator characters (general categories Cc, Cf, Zl, Zp).
bool is_hidden(char32_t c) {
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  switch (unicode::general_category(c)) {
    case unicode::GeneralCategory::Cc:
    case unicode::GeneralCategory::Cf:
    case unicode::GeneralCategory::Zl:
    case unicode::GeneralCategory::Zp: return true;
    default: return false;
  }
}

void append_hex_escape(std::string& out, char32_t c) {
  constexpr char kHex[] = "0123456789abcdef";
  char digits[8];
  int length = 0;
  do {
    digits[length++] = kHex[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (length > 0) out.push_back(digits[--length]);
  out.push_back('}');
}

// Writes `value` with line breaks, tabs and hidden characters escaped; `quoted` also escapes
// backslashes and double quotes, for a value that stands between quotes. Ill-formed UTF-8 reads
// as U+FFFD, so the line is always UTF-8.
void append_escaped(std::string& out, std::string_view value, bool quoted) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    const auto byte = static_cast<unsigned char>(value[pos]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    const char32_t c = text::next_char(value, pos);
    if (c == '\\' || c == '"') {
      if (quoted) out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (is_hidden(c)) {
      append_hex_escape(out, c);
    } else {
      text::append_utf8(out, c);
    }
  }
}

// A sink over one output of the system; the lock keeps each line's write whole.
class OutputSink final : public FileSink {
 public:
  explicit OutputSink(Output output) : output_(std::move(output)) {}

  void write_line(std::string_view line) override {
    std::string buffer;
    buffer.reserve(line.size() + 1);
    buffer.append(line);
    buffer.push_back('\n');
    std::lock_guard lock(mutex_);
    // A log that cannot be written is given up, never reported.
    (void)output_.write_all(buffer);
  }

  void flush() override {
    std::lock_guard lock(mutex_);
    output_.flush();
  }

 private:
  std::mutex mutex_;
  Output output_;
};

}  // namespace

Field text(std::string_view name, std::string_view value) {
  try {
    std::string written;
    written.reserve(value.size() + 2);
    written.push_back('"');
    append_escaped(written, value, true);
    written.push_back('"');
    return {name, std::move(written)};
  } catch (...) {
    return {name, {}};
  }
}

Field shown(std::string_view name, std::string_view value) {
  try {
    std::string written;
    written.reserve(value.size());
    append_escaped(written, value, false);
    return {name, std::move(written)};
  } catch (...) {
    return {name, {}};
  }
}

Field number(std::string_view name, std::int64_t value) {
  try {
    std::string written;
    append_number(written, value, 1);
    return {name, std::move(written)};
  } catch (...) {
    return {name, {}};
  }
}

Field flag(std::string_view name, bool value) {
  try {
    return {name, value ? "true" : "false"};
  } catch (...) {
    return {name, {}};
  }
}

void set_sink(std::shared_ptr<Sink> sink) {
  SinkSlot& slot = sink_slot();
  {
    std::lock_guard lock(slot.mutex);
    slot.sink.swap(sink);
  }
  // The old sink, now in `sink`, goes away here, outside the lock.
}

std::shared_ptr<Sink> standard_error_sink() { return std::make_shared<OutputSink>(Output::standard_error()); }

std::shared_ptr<FileSink> file_sink(std::string_view path) {
  std::optional<Output> output = Output::open_file(path);
  if (!output) return nullptr;
  return std::make_shared<OutputSink>(std::move(*output));
}

std::string format_line(std::int64_t unix_micros, Level level, std::string_view target,
                        std::string_view message, std::initializer_list<Field> fields) {
  std::size_t size = 40 + target.size() + message.size();
  for (const Field& field : fields) size += 2 + field.name.size() + field.value.size();
  std::string line;
  line.reserve(size);
  append_time(line, unix_micros);
  line.push_back(' ');
  line += level_word(level);
  line.push_back(' ');
  line += target;
  line += ": ";
  line += message;
  for (const Field& field : fields) {
    line.push_back(' ');
    line += field.name;
    line.push_back('=');
    line += field.value;
  }
  return line;
}

void event(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  try {
    const std::shared_ptr<Sink> sink = current_sink();
    if (!sink) return;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
    sink->write_line(format_line(static_cast<std::int64_t>(micros), level, target, message, fields));
  } catch (...) {
    // Logging never fails its caller.
  }
}

std::vector<bool> RepeatedWarnings::take_pass(const std::vector<std::string>& keys) {
  std::set<std::string> pass(keys.begin(), keys.end());
  std::vector<bool> fresh;
  fresh.reserve(keys.size());
  std::lock_guard lock(mutex_);
  for (const auto& key : keys) fresh.push_back(last_.count(key) == 0);
  last_ = std::move(pass);
  return fresh;
}

}  // namespace orvanta::log
