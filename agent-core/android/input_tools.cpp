/*
 * Turns each tool call into one adb action on the phone. The arguments a command needs are read
 * and checked before it is built, and a bad one ends the call with a sentence saying what to give.
 * Key, tap, swipe, type and open run a shell command through act; install and uninstall hand adb
 * an argument list through run_on_phone; the app list parses what its shell command printed. No
 * state is kept between calls, but each tool is a coroutine holding its AndroidCall by reference,
 * so the caller must keep that alive until the task ends.
 */
#include "android/input_tools.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "android/adb_output.hpp"
#include "android/android_args.hpp"
#include "android/push_source.hpp"
#include "android/shell_quoting.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "dev/dev_paths.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::android {
namespace {

std::string point(std::int64_t x, std::int64_t y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Acts on the phone with one shell command and answers as input_result does.
async::Task<ToolOutcome> act(const AndroidCall& call, std::string command, std::string done_sentence) {
  // An error from shell_on_phone ends the task here. The command and the sentence are taken by
  // value, so the coroutine owns them while it is suspended.
  CO_ASSIGN_OR_RETURN(const AdbOutput output, co_await shell_on_phone(call, std::move(command)));
  co_return input_result(output, done_sentence);
}

// A whole number of at least 0, or none.
std::optional<std::int64_t> pixel_arg(const json::Json& args, std::string_view key) {
  // A missing value and a negative one both give none, so callers need a single test; 0 is kept as
  // a valid coordinate.
  const std::optional<std::int64_t> value = android_int_arg(args, key);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

// True for a link the phone can open: no white space, no control character, and a colon.
bool is_link(std::string_view url) {
  // This also refuses an empty string. "example.com" fails here, while "tel:123" goes on to the
  // character check.
  if (url.find(':') == std::string_view::npos) return false;
  std::size_t pos = 0;
  while (pos < url.size()) {
    // next_char moves pos past a whole character, so white space outside ASCII is seen as well,
    // which a test of single bytes would miss.
    const char32_t c = text::next_char(url, pos);
    if (text::is_unicode_space(c) || text::is_control_char(c)) return false;
  }
  return true;
}

// The extension of a path's file name, lower-cased: the part after its last '.', when the name
// has a '.' that is not its first character; empty otherwise.
std::string lowered_extension(std::string_view path) {
  const std::string name = platform::file_name(path);
  const std::size_t dot = name.rfind('.');
  // "App.APK" gives "apk"; ".apk" gives nothing because its dot comes first, and "app." gives
  // nothing because no text follows the dot.
  if (dot == std::string::npos || dot == 0) return {};
  return text::to_lower(std::string_view(name).substr(dot + 1));
}

}  // namespace

std::string android_key_names() {
  std::string names;
  for (const AndroidKey& key : kAndroidKeys) {
    if (!names.empty()) names += ", ";
    names += key.name;
  }
  return names;
}

// Only the comparison is lower-cased, the answer keeps its case: "package:com.example.Mail" with
// the filter "mail" gives "com.example.Mail". A filter holding a capital letter could never match,
// so callers lower-case it first.
std::optional<std::string> parse_package_line(std::string_view line, std::string_view filter) {
  constexpr std::string_view kPrefix = "package:";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  std::string name(line.substr(kPrefix.size()));
  if (!filter.empty() && text::to_lower(name).find(filter) == std::string::npos) return std::nullopt;
  return name;
}

async::Task<ToolOutcome> android_key(const AndroidCall& call) {
  const std::string wanted = text::to_lower(android_text_arg(call.args, "key"));
  // The table's names are lower case, so "HOME" finds "home" and sends key code 3. The command is
  // built from the table's code and not from the caller's text.
  const auto key = std::find_if(kAndroidKeys.begin(), kAndroidKeys.end(),
                                [&](const AndroidKey& known) { return known.name == wanted; });
  if (key == kAndroidKeys.end()) {
    co_return fail("That is not one of the keys android_key presses: " + android_key_names() + ".");
  }
  co_return co_await act(call, "input keyevent " + std::to_string(key->code),
                         "Pressed " + std::string(key->name) + ".");
}

async::Task<ToolOutcome> android_tap(const AndroidCall& call) {
  const std::optional<std::int64_t> x = pixel_arg(call.args, "x");
  const std::optional<std::int64_t> y = pixel_arg(call.args, "y");
  if (!x || !y) co_return fail("Give `x` and `y`, the point in the phone's pixels.");
  co_return co_await act(call, "input tap " + std::to_string(*x) + " " + std::to_string(*y),
                         "Tapped " + point(*x, *y) + ".");
}

async::Task<ToolOutcome> android_swipe(const AndroidCall& call) {
  const std::optional<std::int64_t> x1 = pixel_arg(call.args, "x1");
  const std::optional<std::int64_t> y1 = pixel_arg(call.args, "y1");
  const std::optional<std::int64_t> x2 = pixel_arg(call.args, "x2");
  const std::optional<std::int64_t> y2 = pixel_arg(call.args, "y2");
  if (!x1 || !y1 || !x2 || !y2) co_return fail("Give `x1`, `y1`, `x2` and `y2`, in the phone's pixels.");
  // A missing duration becomes 300 ms; one out of range is moved to the nearest limit instead of
  // being refused, so 20 becomes 50 and 9000 becomes 5000. The answer reports the duration really
  // used.
  const std::int64_t ms =
      std::clamp(android_int_arg(call.args, "ms").value_or(kDefaultSwipeMs), kMinSwipeMs, kMaxSwipeMs);
  std::string command = "input swipe";
  // The order is fixed by the input command: start point, end point, duration, as in "input swipe
  // 100 900 100 200 300".
  for (const std::int64_t n : {*x1, *y1, *x2, *y2, ms}) command += " " + std::to_string(n);
  co_return co_await act(
      call, std::move(command),
      "Swiped from " + point(*x1, *y1) + " to " + point(*x2, *y2) + " in " + std::to_string(ms) + " ms.");
}

async::Task<ToolOutcome> android_type(const AndroidCall& call) {
  const std::optional<std::string> typed = json::string_member(call.args, "text");
  // Missing, empty and overlong text share one answer. The limit counts characters, not bytes, and
  // is tested before the ASCII check, so a long text with emoji is told about its length first.
  if (!typed || typed->empty() || text::char_count(*typed) > kMaxTypedChars) {
    co_return fail("Give the `text` to type, at most " + std::to_string(kMaxTypedChars) + " characters.");
  }
  // Bytes of a character outside ASCII fail whether char is signed (they are negative) or unsigned
  // (they are above 126). Tab and new line lie below 32 and fail too.
  const bool plain = std::all_of(typed->begin(), typed->end(), [](char c) { return c >= 32 && c <= 126; });
  if (!plain) co_return fail("adb types plain ASCII only: no emoji, accents or new lines.");
  co_return co_await act(call, "input text " + quote_input_text(*typed), "Typed it.");
}

async::Task<ToolOutcome> android_open(const AndroidCall& call) {
  const std::string url = android_text_arg(call.args, "url");
  const std::string package = android_text_arg(call.args, "package");
  // A link wins when both arguments are given; the package is then neither checked nor used.
  if (!url.empty()) {
    if (!is_link(url)) co_return fail("Give `url` as a link, as https://example.com.");
    co_return co_await act(call, "am start -a android.intent.action.VIEW -d " + shell_quote(url),
                           "Opened it.");
  }
  if (!is_package_name(package)) co_return fail("Give an app's `package` (com.example.app) or a `url`.");
  // With the launcher category and a count of 1, monkey starts the app without the name of its
  // activity having to be known.
  co_return co_await act(call, "monkey -p " + shell_quote(package) + " -c android.intent.category.LAUNCHER 1",
                         "Opened it.");
}

async::Task<ToolOutcome> android_install(const AndroidCall& call) {
  CO_ASSIGN_OR_RETURN(const std::string apk,
                      dev::resolve_dev_path(call.home, android_text_arg(call.args, "apk")));
  constexpr std::string_view kNoApk = "Give the path of an .apk file on this PC.";
  // The extension is tested on the resolved path, before the file is opened.
  if (lowered_extension(apk) != "apk") co_return fail(std::string(kNoApk));
  // The same rule as a push: a file of a shared folder, or any with developer access.
  CO_ASSIGN_OR_RETURN(const SentFile sent, open_push_source(apk, call.push_sources, kNoApk));
  // The option -r lets adb replace an app that is already installed. The argument and the
  // descriptor both come from `sent`, which has to live until run_on_phone has finished.
  std::vector<std::string> install{"install", "-r", sent.path()};
  CO_ASSIGN_OR_RETURN(const AdbOutput output, co_await run_on_phone(call, std::move(install),
                                                                    kTransferTimeoutSecs, sent.descriptor()));
  co_return input_result(output, "Installed.");
}

async::Task<ToolOutcome> android_uninstall(const AndroidCall& call) {
  const std::string package = android_text_arg(call.args, "package");
  // A name that fails the check ends the call before adb is started.
  if (!is_package_name(package)) co_return fail("Give the app's `package`, as com.example.app.");
  std::vector<std::string> uninstall{"uninstall", package};
  CO_ASSIGN_OR_RETURN(const AdbOutput output,
                      co_await run_on_phone(call, std::move(uninstall), kTransferTimeoutSecs));
  co_return input_result(output, "Uninstalled.");
}

async::Task<ToolOutcome> android_apps(const AndroidCall& call) {
  // The option -3 limits the list to third-party apps; `all` adds those that came with the system.
  const std::string command = android_flag_arg(call.args, "all") ? "pm list packages" : "pm list packages -3";
  CO_ASSIGN_OR_RETURN(const AdbOutput output, co_await shell_on_phone(call, command));
  // A package manager that failed has listed nothing: say why instead of "No apps match."
  if (!output.success) co_return fail(failed_on_phone(output));
  const std::string filter = text::to_lower(android_text_arg(call.args, "contains"));
  // The lines are views into `listed`, so it must stay alive and unchanged while they are read;
  // parse_package_line copies each name it keeps.
  const std::string listed = output_text(output);
  std::vector<std::string> names;
  for (const std::string_view line : output_lines(listed)) {
    if (std::optional<std::string> name = parse_package_line(line, filter)) names.push_back(std::move(*name));
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) co_return android_text_result("No apps match.");
  co_return android_text_result(joined(names, "\n"));
}

}  // namespace orvanta::android
