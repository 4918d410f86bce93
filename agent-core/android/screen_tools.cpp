#include "android/screen_tools.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "android/adb_output.hpp"
#include "android/phone_picture.hpp"
#include "android/ui_dump.hpp"

namespace orvanta::android {

async::Task<ToolOutcome> android_screen(const AndroidCall& call) {
  CO_ASSIGN_OR_RETURN(const AdbOutput output, co_await shell_on_phone(call, std::string(kScreenDumpScript)));
  const std::string dump = output_text(output);
  const std::vector<std::string> lines = summarize_ui_dump(dump);
  if (lines.empty()) {
    // The script ends with its rm, so a dump that failed shows as no hierarchy, with uiautomator's
    // or adb's words beside it: say why instead of calling the screen empty.
    const bool dumped = output.success && dump.find("<hierarchy") != std::string::npos;
    const std::string words = failure_message(output);
    if (!dumped && !words.empty()) co_return fail("The screen could not be read: " + words);
    co_return fail(
        "Nothing could be read from the screen (it may be locked, or showing something uiautomator cannot "
        "see). Try android_screenshot.");
  }
  co_return android_text_result(joined(lines, "\n"));
}

async::Task<ToolOutcome> android_screenshot(const AndroidCall& call) {
  std::vector<std::string> capture{"exec-out", "screencap", "-p"};
  CO_ASSIGN_OR_RETURN(const AdbOutput output,
                      co_await run_on_phone(call, std::move(capture), kAdbTimeoutSecs));
  std::optional<PhonePicture> picture = phone_picture(output.stdout_bytes);
  if (!picture) {
    co_return fail("The screenshot could not be taken: " +
                   (output.stderr_text.empty() ? std::string("the screen may be locked or protected")
                                               : output.stderr_text));
  }
  json::Json result = json::Json::object();
  result["text"] = "Screenshot of " + call.serial + ". The phone's screen is " +
                   std::to_string(picture->width) + "\u00d7" + std::to_string(picture->height) +
                   " pixels: give taps and swipes in those.";
  result["image"] = std::move(picture->block);
  co_return result;
}

}  // namespace orvanta::android
