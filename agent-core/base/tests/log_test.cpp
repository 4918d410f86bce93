/*
 * Checks how log events become text and where that text goes. The value builders escape outside
 * text, format_line joins time, level, target, event and fields into one line, and event, info and
 * warn hand such lines to whichever sink is installed. The sink is shared by the whole process, so
 * tests that use it install their own or clear it first, and the file tests remove theirs before
 * reading the file back. Exact lines are compared through format_line with a fixed time; lines
 * stamped with the current time are checked for shape and then compared from offset 27.
 */
#include "base/log.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/log_capture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::log {
namespace {

constexpr std::int64_t kExampleMicros = 1797311351'123456;  // 2026-12-15T05:09:11.123456Z
const std::string kForged = "\n2026-01-01T00:00:00.000000Z  WARN agent_core::agent: forged";

// True when the line starts with a time like 2026-12-15T05:09:11.123456Z and a blank.
bool starts_with_time(const std::string& line) {
  // A 'd' stands for a digit and any other character for itself. The pattern is 28 characters
  // long: 27 for the time up to the Z, then the blank. That is why the tests below use substr(27)
  // to get the rest of a line, blank included.
  const std::string shape = "dddd-dd-ddTdd:dd:dd.ddddddZ ";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  return true;
}

// A final line break adds no empty last line: "a\nb\n" and "a\nb" both give two lines, and an
// empty text gives none. An empty line in the middle is kept, so a stray break still shows up in
// the counts.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The level is right-aligned to five characters after a blank, so INFO and WARN follow two blanks
// and ERROR one. An event without fields ends right after its name, with no blank at the end.
TEST(LogLine, HasTheTimeLevelTargetEventAndFields) {
  EXPECT_EQ(format_line(kExampleMicros, Level::Info, kAgent, "event_name",
                        {text("field", "text"), shown("other", "shown")}),
            "2026-12-15T05:09:11.123456Z  INFO agent_core::agent: event_name field=\"text\" other=shown");
  EXPECT_EQ(format_line(kExampleMicros, Level::Warn, kCloud, "bare", {}),
            "2026-12-15T05:09:11.123456Z  WARN agent_core::cloud: bare");
  EXPECT_EQ(format_line(kExampleMicros, Level::Error, kApprovals, "failed",
                        {number("count", -42), number("zero", 0), flag("on", true), flag("off", false)}),
            "2026-12-15T05:09:11.123456Z ERROR agent_core::approvals: failed count=-42 zero=0 on=true "
            "off=false");
}

// A shown value stays unquoted even when it holds a blank, as the state_dir here does, so such a
// line cannot be split into fields at blanks alone.
TEST(LogLine, WritesTheStartingEventAsTheShellDoes) {
  EXPECT_EQ(format_line(kExampleMicros, Level::Info, kShell, "agent_starting",
                        {text("version", "0.2.0"), shown("state_dir", "/home/ana/.local/share/Orvanta Agent"),
                         shown("cloud", "https://cloud.orvanta.example")}),
            "2026-12-15T05:09:11.123456Z  INFO orvanta_agent: agent_starting version=\"0.2.0\" "
            "state_dir=/home/ana/.local/share/Orvanta Agent cloud=https://cloud.orvanta.example");
}

TEST(LogLine, WritesTimesInUtcWithMicroseconds) {
  struct Case {
    std::int64_t micros;
    std::string time;
  };
  // The edges of the calendar arithmetic. One microsecond before the epoch must round down to
  // second -1 with 999999 microseconds; rounding toward zero would give second 0. The 2024 case is
  // a leap day, and the 2000 case is the day after the leap day of a century year divisible by
  // 400.
  const std::vector<Case> cases = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {1709251199'999999, "2024-02-29T23:59:59.999999Z"},
      {951868800'000001, "2000-03-01T00:00:00.000001Z"},
      {kExampleMicros, "2026-12-15T05:09:11.123456Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_line(c.micros, Level::Info, kAgent, "tick", {}),
              c.time + "  INFO agent_core::agent: tick");
  }
}

TEST(LogValues, TextIsQuotedInDebugForm) {
  struct Case {
    std::string value;
    std::string written;
  };
  // Raw strings keep backslashes as they are, so the tab case expects a backslash and a t. The NUL
  // case passes its length, as a plain literal would end at the NUL. In the last case E1 80 is one
  // broken sequence and gives one U+FFFD; its expected text is split because the A would otherwise
  // be read as a further hex digit of \xBD.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {R"(C:\Users\ana)", R"("C:\\Users\\ana")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"tab\tcr\rlf\n", R"("tab\tcr\rlf\n")"},
      {"\x1B[31mred", R"("\u{1b}[31mred")"},
      {std::string("nul\0", 4), R"("nul\u{0}")"},
      {"\x7F", R"("\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},                                          // Cc
      {"\xC2\xAD\xE2\x80\x8B\xEF\xBB\xBF", R"("\u{ad}\u{200b}\u{feff}")"},  // Cf
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u{2028}\u{2029}")"},                // Zl, Zp
      {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", "\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
      {"\xE1\x80\x41",
       "\"\xEF\xBF\xBD"
       "A\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text("v", c.value).value, c.written) << ::testing::PrintToString(c.value);
}

TEST(LogValues, ShownIsUnquotedWithLineBreaksAndHiddenCharactersEscaped) {
  struct Case {
    std::string value;
    std::string written;
  };
  // Unlike text, shown leaves quotes and backslashes alone, so paths and system messages stay
  // readable. The price is that an escaped line break looks the same as a backslash and an n
  // already in the value. U+202E, which reverses the reading direction, is escaped like a control
  // character.
  const std::vector<Case> cases = {
      {R"(C:\Users\ana)", R"(C:\Users\ana)"},
      {R"(say "hi")", R"(say "hi")"},
      {"No such file or directory (os error 2)", "No such file or directory (os error 2)"},
      {"a\nb\rc\td", R"(a\nb\rc\td)"},
      {"\x1B[2J\xE2\x80\xAE", R"(\u{1b}[2J\u{202e})"},
      {"/home/ana/\xC3\xA9t\xC3\xA9", "/home/ana/\xC3\xA9t\xC3\xA9"},
      {"/tmp/\xFF", "/tmp/\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown("v", c.value).value, c.written) << ::testing::PrintToString(c.value);
}

TEST(LogValues, OutsideTextCannotForgeAnotherLine) {
  const std::string line = format_line(kExampleMicros, Level::Info, kAgent, "call_started",
                                       {text("tool", kForged), shown("path", kForged)});
  EXPECT_EQ(line,
            "2026-12-15T05:09:11.123456Z  INFO agent_core::agent: call_started "
            "tool=\"\\n2026-01-01T00:00:00.000000Z  WARN agent_core::agent: forged\" "
            "path=\\n2026-01-01T00:00:00.000000Z  WARN agent_core::agent: forged");
  // Other characters that some viewers treat as a line end. Neither the quoted nor the unquoted
  // form may hold the raw bytes, so both are joined and searched at once.
  for (const std::string breaker : {"\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\v", "\f"}) {
    const std::string value = breaker + "x";
    const std::string both = text("t", value).value + shown("s", value).value;
    EXPECT_EQ(both.find(breaker), std::string::npos) << ::testing::PrintToString(breaker);
  }
}

TEST(LogEvents, GoToTheInstalledSinkAsOneLine) {
  testing::LogCapture capture;
  info(kAgent, "call_started", {text("tool", kForged), number("n", 7)});
  warn(kShell, "wake_listen_failed", {shown("error", kForged)});
  event(Level::Error, kCloud, "bad");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  // The forged values hold a line break, so a sink given three events must still show three lines,
  // each with its own time and no break inside.
  for (const auto& line : lines) {
    EXPECT_TRUE(starts_with_time(line)) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_EQ(lines[0].substr(27),
            "  INFO agent_core::agent: call_started "
            "tool=\"\\n2026-01-01T00:00:00.000000Z  WARN agent_core::agent: forged\" n=7");
  EXPECT_EQ(lines[1].substr(27),
            "  WARN orvanta_agent: wake_listen_failed "
            "error=\\n2026-01-01T00:00:00.000000Z  WARN agent_core::agent: forged");
  EXPECT_EQ(lines[2].substr(27), " ERROR agent_core::cloud: bad");
  EXPECT_EQ(capture.events("wake_listen_failed").size(), 1u);
}

TEST(LogEvents, AreDroppedWithoutASink) {
  // Clears the sink first, since an earlier test may have left one. The capture installed after
  // the event must stay empty: events without a sink are not held back for a later one.
  set_sink(nullptr);
  info(kAgent, "nobody_listens", {text("x", "y")});
  testing::LogCapture capture;
  EXPECT_TRUE(capture.lines().empty());
}

TEST(FileSink, WritesWholeLinesFromManyThreads) {
  const testing::TempDir dir;
  const std::string path = dir.at("agent.log");
  // The test keeps its own reference beside the installed one, so it can still flush the file
  // after the sink has been removed.
  std::shared_ptr<FileSink> file = file_sink(path);
  ASSERT_NE(file, nullptr);
  set_sink(file);

  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  const std::string payload(3000, 'p');  // long enough that unlocked writes would interleave
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&payload, t] {
      for (int i = 0; i < kLinesEach; ++i)
        info(kAgent, "line", {number("thread", t), text("payload", payload)});
    });
  }
  // Joining comes before the sink is removed; otherwise late lines would be dropped and the count
  // of 4 * 200 = 800 would fall short. It also keeps payload alive for the threads, which hold it
  // by reference.
  for (auto& thread : threads) thread.join();
  set_sink(nullptr);
  file->flush();
  file.reset();

  const std::string content = testing::read_file(path);
  // Must stop the test on failure, because back() on an empty string is undefined.
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content.back(), '\n');
  const auto lines = split_lines(content);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
  std::vector<int> per_thread(kThreads, 0);
  for (const auto& line : lines) {
    ASSERT_TRUE(starts_with_time(line)) << line.substr(0, 120);
    const std::string rest = line.substr(27);
    const std::string head = "  INFO agent_core::agent: line thread=";
    ASSERT_EQ(rest.substr(0, head.size()), head) << line.substr(0, 120);
    // Reads a single digit, which holds only while kThreads is at most 10. The rest of the line
    // must then equal the payload exactly, so a piece of another thread's line anywhere in it
    // fails the test.
    const int thread = rest[head.size()] - '0';
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << line.substr(0, 120);
    ASSERT_EQ(rest.substr(head.size() + 1), " payload=\"" + payload + "\"") << line.substr(0, 120);
    ++per_thread[static_cast<std::size_t>(thread)];
  }
  EXPECT_EQ(per_thread, std::vector<int>(kThreads, kLinesEach));
}

TEST(FileSink, EmptiesTheFileAndWritesTheForgedValueOnItsOwnLine) {
  const testing::TempDir dir;
  const std::string path = dir.write("Zoë 日本 😀/agent.log", "the last run's lines\n");
  // The test holds no reference and calls no flush, so it relies on the removal of the sink to
  // have the line in the file before it is read. A single line then shows two things: the old
  // content is gone, and the forged break did not split the event.
  set_sink(file_sink(path));
  info(kAgent, "call_started", {text("tool", kForged), shown("path", kForged)});
  set_sink(nullptr);
  const auto lines = split_lines(testing::read_file(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("call_started"), std::string::npos);
}

// Failure to open is reported as a null pointer, so a caller has to check the result before using
// it. The missing parent folder is not created.
TEST(FileSink, IsNoneWhereNoFileCanBeMade) {
  const testing::TempDir dir;
  EXPECT_EQ(file_sink(dir.at("missing/agent.log")), nullptr);
  EXPECT_EQ(file_sink(dir.str()), nullptr);  // a folder
  EXPECT_EQ(file_sink(""), nullptr);
}

TEST(Sink, CanBeReplacedWhileEventsAreWritten) {
  std::atomic<bool> stop{false};
  std::thread writer([&stop] {
    while (!stop.load()) info(kAgent, "busy", {number("n", 1)});
  });
  for (int i = 0; i < 200; ++i) {
    testing::LogCapture capture;
    info(kAgent, "swap", {number("i", i)});
    // The writer's "busy" events may land in the same capture, so only the event logged by this
    // thread is looked for, not an exact list of lines.
    EXPECT_FALSE(capture.events("swap").empty());
  }
  // The writer must be told to stop and be joined before the test returns: it reads stop by
  // reference, and destroying a thread that is still joinable ends the process.
  stop.store(true);
  writer.join();
}

}  // namespace
}  // namespace orvanta::log
