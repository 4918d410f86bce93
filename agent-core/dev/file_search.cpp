#include "dev/file_search.hpp"

#include <algorithm>
#include <utility>

#include <re2/re2.h>

#include "base/byte_search.hpp"
#include "base/text.hpp"
#include "base/text_cuts.hpp"
#include "dev/call_args.hpp"
#include "dev/dev_paths.hpp"
#include "dev/grep_search.hpp"
#include "dev/required_literal.hpp"
#include "dev/text_lines.hpp"
#include "platform/file_probe.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::dev {
namespace {

using json::Json;
using platform::EntryKind;

std::string stopped_walk_note() {
  return "\u2026[stopped after " + std::to_string(kMaxWalkEntries) + " entries: give a narrower path]";
}

// One pattern character as itself in an expression.
void append_literal(std::string& expression, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte == 0) {
    expression += "\\x00";
    return;
  }
  // Word characters stand for themselves (escaping one is an error); so do '/' and every byte of a
  // character outside ASCII. Any other ASCII character is escaped.
  const bool plain = byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                     (c >= 'A' && c <= 'Z') || c == '_' || c == '/';
  if (!plain) expression += '\\';
  expression += c;
}

std::int64_t windows_file_time(std::chrono::system_clock::time_point time) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  return std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count() + kUnixEpochFileTime;
}

RE2::Options expression_options(bool ignore_case) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(!ignore_case);
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_max_mem(kMaxExpressionBytes);
  return options;
}

// Whether the expression matches the same lines when it runs over many lines at once in
// multi-line mode as when it runs over each line alone. Only \A and \z (which would mean the
// start and end of the whole text) and a group that turns multi-line mode off tell the two
// apart; anything looking like them is taken to be them.
bool same_over_many_lines(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'A' || pattern[i + 1] == 'z') return false;
      ++i;
      continue;
    }
    if (pattern.compare(i, 2, "(?") == 0) {
      for (std::size_t k = i + 2; k < pattern.size(); ++k) {
        const char c = pattern[k];
        if (c == 'm') return false;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) break;
      }
    }
  }
  return true;
}

}  // namespace

std::string glob_expression(std::string_view pattern) {
  std::string glob(pattern);
  std::replace(glob.begin(), glob.end(), '\\', '/');
  std::string expression = "^";
  std::size_t depth = 0;
  for (std::size_t i = 0; i < glob.size(); ++i) {
    const char c = glob[i];
    if (c == '*' && i + 1 < glob.size() && glob[i + 1] == '*') {
      if (i + 2 < glob.size() && glob[i + 2] == '/') {
        expression += "(?:.*/)?";
        i += 2;
      } else {
        expression += ".*";
        i += 1;
      }
    } else if (c == '*') {
      expression += "[^/]*";
    } else if (c == '?') {
      expression += "[^/]";
    } else if (c == '{') {
      expression += "(?:";
      ++depth;
    } else if (c == ',' && depth > 0) {
      expression += '|';
    } else if (c == '}' && depth > 0) {
      expression += ')';
      --depth;
    } else {
      append_literal(expression, c);
    }
  }
  expression += '$';
  return expression;
}

Result<CompiledGlob> CompiledGlob::compile(std::string_view pattern) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_dot_nl(true);  // "**" is any text, whatever a name holds
  auto expression = std::make_shared<const RE2>(glob_expression(pattern), options);
  if (!expression->ok()) {
    std::string refusal = "'";
    refusal += pattern;
    refusal += "' is not a pattern.";
    return fail(std::move(refusal));
  }
  return CompiledGlob(std::move(expression));
}

bool CompiledGlob::matches(std::string_view relative) const {
  return expression_->Match(re2::StringPiece(relative.data(), relative.size()), 0, relative.size(),
                            RE2::ANCHOR_BOTH, nullptr, 0);
}

std::vector<GlobMatch> glob_matches(const std::vector<WalkedFile>& files, const CompiledGlob& glob,
                                    const StopFlag& stop) {
  std::vector<GlobMatch> hits;
  for (const WalkedFile& file : files) {
    if (stop_asked(stop)) break;
    if (!glob.matches(file.relative)) continue;
    const platform::ProbeResult metadata = platform::host_file_probe().metadata(file.path);
    hits.push_back({metadata ? windows_file_time(metadata->last_write) : kUnixEpochFileTime, file.relative});
  }
  return hits;
}

Result<LineMatcher> LineMatcher::compile(std::string_view pattern, bool ignore_case) {
  const RE2::Options options = expression_options(ignore_case);
  auto line = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!line->ok()) {
    const std::string why = line->error_code() == RE2::ErrorPatternTooLarge
                                ? "the compiled expression exceeds the size limit of " +
                                      std::to_string(kMaxExpressionBytes) + " bytes"
                                : line->error();
    return fail("'pattern' is not a regular expression: " + why);
  }
  // Over many lines at once no match may take in a line feed, and "^" and "$" match at each
  // line's ends. Where that form cannot be built, every line is matched on its own.
  std::shared_ptr<const RE2> text;
  if (same_over_many_lines(pattern)) {
    RE2::Options many = options;
    many.set_never_nl(true);
    auto compiled = std::make_shared<const RE2>("(?m)" + std::string(pattern), many);
    if (compiled->ok()) text = std::move(compiled);
  }
  return LineMatcher(std::move(line), std::move(text), required_literal(pattern, ignore_case));
}

bool LineMatcher::line_matches(std::string_view line) const {
  return line_->Match(re2::StringPiece(line.data(), line.size()), 0, line.size(), RE2::UNANCHORED, nullptr,
                      0);
}

std::size_t LineMatcher::scan(std::string_view text, std::size_t first_number,
                              const std::function<void(std::size_t, std::string_view)>& found) const {
  if (!literal_.empty()) return scan_literal_lines(text, first_number, found);
  std::size_t number = first_number;
  if (!text_) {
    for_each_line(text, [&](std::string_view line) {
      if (line_matches(line)) found(number, line);
      ++number;
    });
    return number - first_number;
  }
  // A carriage return before a line feed is not part of its line: the search over many lines
  // runs over a copy without those.
  if (text.find('\r') != std::string_view::npos) {
    std::string without;
    without.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      without += text[i];
    }
    return scan_raw_lines(without, first_number, found);
  }
  return scan_raw_lines(text, first_number, found);
}

std::size_t LineMatcher::scan_raw_lines(
    std::string_view text, std::size_t first_number,
    const std::function<void(std::size_t, std::string_view)>& found) const {
  std::size_t number = first_number;

  // Each match of the search over many lines lies inside one line; that line is then checked on
  // its own, and the search goes on at the next line.
  const re2::StringPiece whole(text.data(), text.size());
  const bool ends_with_feed = !text.empty() && text.back() == '\n';
  std::size_t cursor = 0;  // the start of line `number`
  while (cursor < text.size()) {
    re2::StringPiece match;
    if (!text_->Match(whole, cursor, text.size(), RE2::UNANCHORED, &match, 1)) break;
    const auto at = static_cast<std::size_t>(match.data() - text.data());
    if (at == text.size() && ends_with_feed) break;  // an empty match after the last line
    const std::size_t feed_before = at == cursor ? std::string_view::npos : text.rfind('\n', at - 1);
    const std::size_t start =
        feed_before == std::string_view::npos || feed_before < cursor ? cursor : feed_before + 1;
    number += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(cursor),
                                                  text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line_matches(line)) found(number, line);
    ++number;
    cursor = end + 1;
  }
  if (cursor < text.size()) {
    number += static_cast<std::size_t>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(cursor), text.end(), '\n'));
    if (!ends_with_feed) ++number;
  }
  return number - first_number;
}

std::size_t LineMatcher::scan_literal_lines(
    std::string_view text, std::size_t first_number,
    const std::function<void(std::size_t, std::string_view)>& found) const {
  const auto feeds_in = [&](std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                                               text.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
  };
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t number = first_number;
  std::size_t cursor = 0;  // the start of line `number`
  while (cursor < text.size()) {
    const std::size_t at = bytes::find(text, literal_, cursor);
    if (at == npos) break;
    // The line that holds the bytes found: from the line feed before them to the one after.
    const std::size_t feed_before = bytes::find_last(text, '\n', cursor, at);
    const std::size_t start = feed_before == npos ? cursor : feed_before + 1;
    number += feeds_in(cursor, start);
    const std::size_t feed_after = text.find('\n', at);
    std::size_t end = text.size();
    cursor = text.size();
    if (feed_after != npos) {
      end = feed_after;
      cursor = end + 1;
      if (end > start && text[end - 1] == '\r') --end;
    }
    const std::string_view line = text.substr(start, end - start);
    if (line_matches(line)) found(number, line);
    ++number;
  }
  if (cursor < text.size()) number += feeds_in(cursor, text.size()) + (text.back() != '\n' ? 1 : 0);
  return number - first_number;
}

Result<std::string> glob_tool(std::string_view home, const Json& args, const StopFlag& stop) {
  ASSIGN_OR_RETURN(const std::string folder,
                   resolve_dev_folder(home, json::string_member(args, "path").value_or("")));
  const std::string pattern(text::trim(json::string_member(args, "pattern").value_or("")));
  if (pattern.empty()) return fail("Give a 'pattern', like **/*.kt or src/**/Main*.java.");
  ASSIGN_OR_RETURN(const CompiledGlob glob, CompiledGlob::compile(pattern));
  ASSIGN_OR_RETURN(const FileWalk walk, walk_files(folder, kMaxWalkEntries, stop));

  std::vector<GlobMatch> hits = glob_matches(walk.files, glob, stop);
  if (stop_asked(stop)) return fail(std::string(kStoppedText));
  std::stable_sort(hits.begin(), hits.end(), [](const GlobMatch& a, const GlobMatch& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.relative < b.relative;
  });

  if (hits.empty()) {
    std::string answer = "No files under " + folder + " match " + pattern + ".";
    // A walk that stopped at its budget may have missed files that match.
    if (walk.limit_reached) answer += "\n" + stopped_walk_note();
    return answer;
  }
  std::string answer = "Under " + folder + ":";
  const std::size_t shown = std::min(hits.size(), kMaxShown);
  for (std::size_t i = 0; i < shown; ++i) answer += "\n" + hits[i].relative;
  if (hits.size() > shown) answer += "\n\u2026[" + std::to_string(hits.size() - shown) + " more]";
  if (walk.limit_reached) answer += "\n" + stopped_walk_note();
  return answer;
}

Result<std::string> grep_tool(std::string_view home, const Json& args, const StopFlag& stop) {
  ASSIGN_OR_RETURN(const std::string folder,
                   resolve_dev_folder(home, json::string_member(args, "path").value_or("")));
  const std::string pattern = json::string_member(args, "pattern").value_or("");
  if (pattern.empty()) return fail("Give a 'pattern', a regular expression.");
  ASSIGN_OR_RETURN(const LineMatcher matcher, LineMatcher::compile(pattern, true_arg(args, "ignore_case")));

  std::string filter_text(text::trim(json::string_member(args, "glob").value_or("")));
  std::optional<CompiledGlob> filter;
  if (!filter_text.empty()) {
    if (filter_text.find('/') == std::string::npos) filter_text = "**/" + filter_text;
    ASSIGN_OR_RETURN(filter, CompiledGlob::compile(filter_text));
  }
  SearchPool& pool = SearchPool::shared();
  ASSIGN_OR_RETURN(const GrepFound found,
                   grep_files(folder, matcher, filter ? &*filter : nullptr, stop, pool, pool.threads() - 1));

  if (found.kept.empty()) {
    std::string nothing = "Nothing under " + folder + " matches.";
    if (found.limit_reached) nothing += "\n" + stopped_walk_note();
    return nothing;
  }
  std::string text = "Under " + folder + ":";
  for (const std::string& match : found.kept) text += "\n" + match;
  if (found.further > 0) text += "\n\u2026[" + std::to_string(found.further) + " more matches]";
  if (found.limit_reached) text += "\n" + stopped_walk_note();
  return text;
}

}  // namespace orvanta::dev
