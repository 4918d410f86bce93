#include "android/tool_frame.hpp"

#include <utility>

#include "android/adb_output.hpp"
#include "base/text_cuts.hpp"

namespace orvanta::android {

const std::string_view kInputBlockedRefusal =
    "The phone refused this: it does not let adb tap, swipe, type or press keys until a setting is "
    "changed on the phone, and trying again will not help. Tell the person to open Settings \u2192 "
    "Developer options and turn on: on a Xiaomi, Redmi or POCO, \"USB debugging (Security settings)\" "
    "(it may need a Mi account signed in or a SIM card); on an OPPO, Realme or OnePlus, \"Disable "
    "permission monitoring\"; on another make, anything about USB debugging security or simulating "
    "input. Then unplug the phone and plug it back in. A work profile or company device management "
    "can also block this.";

async::Task<AdbResult> run_on_phone(const AndroidCall& call, std::vector<std::string> args,
                                    std::int64_t timeout_secs, int standard_input) {
  std::vector<std::string> all = adb_device_args(call.serial, std::move(args));
  co_return co_await (*call.runner)(std::move(all), std::chrono::seconds(timeout_secs), standard_input);
}

async::Task<AdbResult> shell_on_phone(const AndroidCall& call, std::string command,
                                      std::int64_t timeout_secs) {
  co_return co_await adb_shell(*call.runner, call.serial, std::move(command), timeout_secs);
}

json::Json android_text_result(std::string_view text) {
  json::Json result = json::Json::object();
  result["text"] = text::cut_text(text, text::kTextAnswerLimit, false);
  return result;
}

std::string failed_on_phone(const AdbOutput& output) {
  return "It failed on the phone: " + failure_message(output);
}

ToolOutcome input_result(const AdbOutput& output, std::string_view done_sentence) {
  if (output.success) {
    const std::string text = output_text(output);
    return android_text_result(text.empty() ? done_sentence : text);
  }
  if (failure_message(output).find("INJECT_EVENTS") != std::string::npos) {
    return fail(std::string(kInputBlockedRefusal));
  }
  return fail(failed_on_phone(output));
}

}  // namespace orvanta::android
