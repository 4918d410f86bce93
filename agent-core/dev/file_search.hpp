// Finding files below a folder: glob patterns over relative paths, grep expressions over lines,
// and the glob and grep tools of dev_file (over the walk of folder_walk.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "dev/file_tool_limits.hpp"
#include "dev/folder_walk.hpp"

namespace re2 {
class RE2;
}

namespace orvanta::dev {

inline constexpr std::size_t kMaxMatchLineChars = 300;
// The most memory the compiled form of a grep expression may take.
inline constexpr std::int64_t kMaxExpressionBytes = 1 << 20;

// The expression a glob pattern stands for, over a whole relative path: "**/" any whole folders
// (none too), "**" any text, "*" any text without '/', "?" one character but '/', braces
// alternatives split by commas (a comma or closing brace outside braces is itself), anything
// else itself; backslashes count as slashes.
std::string glob_expression(std::string_view pattern);

// A glob pattern compiled for matching relative paths, ignoring letter case.
class CompiledGlob {
 public:
  // Fails with "'{pattern}' is not a pattern." (an opening brace left open).
  static Result<CompiledGlob> compile(std::string_view pattern);
  bool matches(std::string_view relative) const;

 private:
  explicit CompiledGlob(std::shared_ptr<const re2::RE2> expression) : expression_(std::move(expression)) {}
  std::shared_ptr<const re2::RE2> expression_;
};

// One glob hit: its last-write time as a Windows file time (100-nanosecond steps since
// 1601-01-01 UTC) and its relative path.
struct GlobMatch {
  std::int64_t modified = 0;
  std::string relative;
};

// The Windows file time of the Unix epoch: what a file whose time cannot be read counts as.
inline constexpr std::int64_t kUnixEpochFileTime = 116444736000000000;

// The walked files whose relative path matches, in walk order, each with its last-write time.
std::vector<GlobMatch> glob_matches(const std::vector<WalkedFile>& files, const CompiledGlob& glob,
                                    const StopFlag& stop);

// A grep expression: matched against each line on its own, so that "^" and "$" match at the
// line's ends.
class LineMatcher {
 public:
  // Fails with "'pattern' is not a regular expression: {why}".
  static Result<LineMatcher> compile(std::string_view pattern, bool ignore_case);

  bool line_matches(std::string_view line) const;

  // Calls `found(number, line)` for each line of `text` (whole lines: it ends after a line feed,
  // or at the end of its file) that line_matches, in order; `first_number` is the number of its
  // first line. Gives the number of lines the text holds.
  std::size_t scan(std::string_view text, std::size_t first_number,
                   const std::function<void(std::size_t, std::string_view)>& found) const;

 private:
  // scan over text whose lines are exactly the pieces between its line feeds.
  std::size_t scan_raw_lines(std::string_view text, std::size_t first_number,
                             const std::function<void(std::size_t, std::string_view)>& found) const;
  // scan that hands the expression only the lines holding literal_.
  std::size_t scan_literal_lines(std::string_view text, std::size_t first_number,
                                 const std::function<void(std::size_t, std::string_view)>& found) const;

  LineMatcher(std::shared_ptr<const re2::RE2> line, std::shared_ptr<const re2::RE2> text, std::string literal)
      : line_(std::move(line)), text_(std::move(text)), literal_(std::move(literal)) {}
  std::shared_ptr<const re2::RE2> line_;
  // The same expression over many lines at once, where its matches are the same (see scan).
  std::shared_ptr<const re2::RE2> text_;
  // Bytes every matching line holds (required_literal.hpp); empty when none are certain.
  std::string literal_;
};

// The glob and grep tools: the folder (`path`, blank: `home`) and their arguments; the answer
// text or the refusal.
Result<std::string> glob_tool(std::string_view home, const json::Json& args, const StopFlag& stop);
Result<std::string> grep_tool(std::string_view home, const json::Json& args, const StopFlag& stop);

}  // namespace orvanta::dev
