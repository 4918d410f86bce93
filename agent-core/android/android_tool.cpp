#include "android/android_tool.hpp"

#include <utility>

#include "android/adb_output.hpp"
#include "android/android_args.hpp"
#include "android/file_tools.hpp"
#include "android/input_tools.hpp"
#include "android/phone_list.hpp"
#include "android/screen_tools.hpp"
#include "android/shell_tools.hpp"

namespace orvanta::android {
namespace {

constexpr AndroidToolRow kTools[] = {
    {"android_devices", false, android_devices},
    {"android_key", true, android_key},
    {"android_tap", true, android_tap},
    {"android_swipe", true, android_swipe},
    {"android_type", true, android_type},
    {"android_open", true, android_open},
    {"android_install", true, android_install},
    {"android_uninstall", true, android_uninstall},
    {"android_apps", true, android_apps},
    {"android_shell", true, android_shell},
    {"android_info", true, android_info},
    {"android_logcat", true, android_logcat},
    {"android_files", true, android_files},
    {"android_push", true, android_push},
    {"android_pull", true, android_pull},
    {"android_screen", true, android_screen},
    {"android_screenshot", true, android_screenshot},
};

// Runs adb's devices command with `args` after "devices". A devices command that failed has
// listed nothing, so its words are the failure rather than an empty list of phones.
async::Task<Result<std::string>> list_phones(const AdbRunner& runner, std::vector<std::string> args) {
  CO_ASSIGN_OR_RETURN(const AdbOutput output,
                      co_await runner(std::move(args), std::chrono::seconds(kAdbTimeoutSecs)));
  if (!output.success) co_return fail("adb could not list the phones: " + failure_words(output));
  co_return output_text(output);
}

}  // namespace

std::span<const AndroidToolRow> android_tools() { return kTools; }

Result<std::string> pick_phone(const std::vector<std::string>& ready, const json::Json& args) {
  const std::string serial = android_text_arg(args, "serial");
  if (!serial.empty()) {
    for (const std::string& phone : ready) {
      if (phone == serial) return phone;
    }
    return fail("No phone '" + serial + "' is ready on this PC: " +
                (ready.empty() ? std::string("none is") : "there are " + joined(ready, ", ")) + ".");
  }
  if (ready.empty()) {
    return fail(
        "No Android phone is ready on this PC. The person plugs one in, turns on USB debugging (Settings "
        "\u2192 "
        "Developer options) and allows this PC on the phone \u2014 or starts an emulator.");
  }
  if (ready.size() > 1) {
    return fail("Several phones are plugged in: say which with `serial` (" + joined(ready, ", ") + ").");
  }
  return ready.front();
}

async::Task<Result<std::string>> choose_phone(const json::Json& args, const AdbRunner& runner) {
  std::vector<std::string> devices{"devices"};
  CO_ASSIGN_OR_RETURN(const std::string listed, co_await list_phones(runner, std::move(devices)));
  co_return pick_phone(device_serials(listed), args);
}

async::Task<ToolOutcome> android_devices(const AndroidCall& call) {
  std::vector<std::string> devices{"devices", "-l"};
  CO_ASSIGN_OR_RETURN(const std::string listed, co_await list_phones(*call.runner, std::move(devices)));
  const std::vector<json::Json> phones = parse_devices(listed);
  if (phones.empty()) {
    co_return android_text_result(
        "No Android phone is plugged in to this PC, or USB debugging is off on it.");
  }
  co_return android_text_result(json::pretty(json::Json(phones)));
}

async::Task<ToolOutcome> android_tool(std::string tool, json::Json args, std::string home,
                                      AdbRunnerRef runner, PushSources push_sources) {
  const AndroidToolRow* row = nullptr;
  for (const AndroidToolRow& known : kTools) {
    if (known.name == tool) row = &known;
  }
  if (row == nullptr) co_return fail("There is no tool named '" + tool + "'.");
  AndroidCall call{std::string(), std::move(args), std::move(home), std::move(runner),
                   std::move(push_sources)};
  if (row->on_a_phone) {
    CO_ASSIGN_OR_RETURN(call.serial, co_await choose_phone(call.args, *call.runner));
  }
  co_return co_await row->run(call);
}

}  // namespace orvanta::android
