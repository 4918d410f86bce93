#include "android/shell_tools.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "android/adb_output.hpp"
#include "android/android_args.hpp"
#include "android/shell_quoting.hpp"
#include "base/text.hpp"

namespace orvanta::android {
namespace {

constexpr std::string_view kWordBreaks = ";&|()`$";

constexpr std::array<std::string_view, 6> kBootTargets = {"bootloader", "recovery", "fastboot",
                                                          "sideload",   "download", "edl"};

}  // namespace

std::vector<std::string_view> shell_words(std::string_view text) {
  return split_words(text, [](char32_t c) {
    return text::is_unicode_space(c) ||
           (c < 0x80 && kWordBreaks.find(static_cast<char>(c)) != std::string_view::npos);
  });
}

std::optional<std::string> check_shell_command(std::string_view command) {
  const std::string lowered = text::to_lower(command);
  const std::vector<std::string_view> words = shell_words(lowered);
  const bool root = std::any_of(words.begin(), words.end(),
                                [](std::string_view word) { return word == "su" || word.ends_with("/su"); });
  if (root) return "The toolkit does not run su: no root.";
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] != "reboot") continue;
    if (std::find(kBootTargets.begin(), kBootTargets.end(), words[i + 1]) != kBootTargets.end()) {
      return "The toolkit does not reboot into a bootloader or recovery.";
    }
  }
  return std::nullopt;
}

std::string log_priority(std::string_view text) {
  const std::string upper = text::to_upper(text);
  if (upper.size() == 1 && std::string_view("VDIWEF").find(upper[0]) != std::string_view::npos) return upper;
  return "V";
}

std::string logcat_command(std::int64_t lines, std::string_view priority, std::string_view quoted_tag,
                           std::string_view pid) {
  std::string command = "logcat -d -v time -t " + std::to_string(lines);
  if (!pid.empty()) command += " --pid=" + std::string(pid);
  if (!quoted_tag.empty()) {
    command += " " + std::string(quoted_tag) + ":" + std::string(priority) + " *:S";
  } else {
    command += " *:" + std::string(priority);
  }
  return command;
}

async::Task<ToolOutcome> android_shell(const AndroidCall& call) {
  std::string command = android_text_arg(call.args, "command");
  if (command.empty()) co_return fail("Give the `command`.");
  if (std::optional<std::string> refusal = check_shell_command(command)) co_return fail(std::move(*refusal));
  CO_ASSIGN_OR_RETURN(const AdbOutput output,
                      co_await shell_on_phone(call, std::move(command), kShellTimeoutSecs));
  co_return input_result(output, "It ran, and printed nothing.");
}

async::Task<ToolOutcome> android_info(const AndroidCall& call) {
  CO_ASSIGN_OR_RETURN(const AdbOutput output, co_await shell_on_phone(call, std::string(kPhoneInfoScript)));
  co_return input_result(output, "Nothing came back.");
}

async::Task<ToolOutcome> android_logcat(const AndroidCall& call) {
  const std::int64_t lines =
      std::clamp(android_int_arg(call.args, "lines").value_or(kDefaultLogLines), kMinLogLines, kMaxLogLines);
  const std::string priority = log_priority(android_text_arg(call.args, "priority"));
  const std::string tag = android_text_arg(call.args, "tag");
  const std::string package = android_text_arg(call.args, "package");
  std::string quoted_tag;
  if (!tag.empty()) {
    CO_ASSIGN_OR_RETURN(quoted_tag, quote_for_phone("tag", tag));
  }
  std::string pid;
  if (!package.empty()) {
    if (!is_package_name(package)) co_return fail("Give `package` as com.example.app.");
    CO_ASSIGN_OR_RETURN(const AdbOutput found,
                        co_await shell_on_phone(call, "pidof " + shell_quote(package)));
    const std::string found_text = output_text(found);
    const std::vector<std::string_view> words = output_words(found_text);
    if (words.empty()) {
      // pidof finds nothing quietly; words on standard error mean it could not look at all.
      if (!found.success && !found.stderr_text.empty()) co_return fail(failed_on_phone(found));
      co_return fail(package + " is not running on the phone, so it has no lines to read: open it first.");
    }
    pid = std::string(words.front());
  }
  CO_ASSIGN_OR_RETURN(const AdbOutput output,
                      co_await shell_on_phone(call, logcat_command(lines, priority, quoted_tag, pid)));
  // A logcat that failed has read nothing: say why instead of "No log lines match."
  if (!output.success) co_return fail(failed_on_phone(output));
  const std::string filter = text::to_lower(android_text_arg(call.args, "contains"));
  const std::string log_text = output_text(output);
  std::vector<std::string> kept;
  for (const std::string_view line : output_lines(log_text)) {
    if (filter.empty() || text::to_lower(line).find(filter) != std::string::npos) kept.emplace_back(line);
  }
  if (kept.empty()) co_return android_text_result("No log lines match.");
  co_return android_text_result(joined(kept, "\n"));
}

}  // namespace orvanta::android
