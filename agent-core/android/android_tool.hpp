// The body of the cloud call android_dev: one call names one of seventeen Android tools and gives
// its arguments. The frame checks the name, reads the phone list afresh, chooses the phone (every
// tool but android_devices) and runs the tool, which reaches the phone only through adb.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "android/adb_runner.hpp"
#include "android/push_source.hpp"
#include "android/tool_frame.hpp"
#include "base/async.hpp"
#include "base/json.hpp"

namespace orvanta::android {

// One Android tool: its name (compared exactly), whether it runs on a chosen phone, its body.
struct AndroidToolRow {
  std::string_view name;
  bool on_a_phone;
  AndroidToolFn run;
};

// The seventeen tools, in one table.
std::span<const AndroidToolRow> android_tools();

// Runs the named tool with the call's `args` (normally an object; anything else has no members).
// `home` is the base of PC paths and the parent of the download folder; `push_sources` says which
// PC files android_push may send. The JSON object of a success, or the failure text.
async::Task<ToolOutcome> android_tool(std::string tool, json::Json args, std::string home,
                                      AdbRunnerRef runner, PushSources push_sources);

// The phone a call runs on, from the plain devices output's ready phones and the `serial`
// argument (trimmed; a blank or non-string one counts as not given): the one ready phone, or the
// given serial when it is ready; otherwise the failure text.
Result<std::string> pick_phone(const std::vector<std::string>& ready, const json::Json& args);

// Runs adb's devices command and picks the phone of the call with pick_phone.
async::Task<Result<std::string>> choose_phone(const json::Json& args, const AdbRunner& runner);

// The tool android_devices: every phone adb sees, in any state, as pretty-printed JSON.
async::Task<ToolOutcome> android_devices(const AndroidCall& call);

}  // namespace orvanta::android
