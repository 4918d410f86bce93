// What every Android tool is handed and how it answers: the call it serves, the time-outs of its
// adb runs, and the routines that turn adb's output into a result or a failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "android/adb_runner.hpp"
#include "android/push_source.hpp"
#include "base/async.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::android {

// A tool's answer: an object with `text` (and `image` for pictures), or the failure text.
using ToolOutcome = Result<json::Json>;

// The time-outs of adb runs, in seconds.
inline constexpr std::int64_t kAdbTimeoutSecs = 20;
inline constexpr std::int64_t kShellTimeoutSecs = 120;
inline constexpr std::int64_t kTransferTimeoutSecs = 200;

// One Android call, as a tool sees it once its phone is chosen.
struct AndroidCall {
  std::string serial;   // the chosen phone; empty for android_devices
  json::Json args;      // the call's arguments (not always an object)
  std::string home;     // the home folder: the base of PC paths, the parent of the downloads
  AdbRunnerRef runner;  // never null
  PushSources push_sources;
};

using AndroidToolFn = async::Task<ToolOutcome> (*)(const AndroidCall& call);

// Runs adb with "-s", the call's serial and `args`, under `timeout_secs` seconds; with
// `standard_input` as adb's standard input (-1: the null device).
async::Task<AdbResult> run_on_phone(const AndroidCall& call, std::vector<std::string> args,
                                    std::int64_t timeout_secs, int standard_input = -1);

// Runs the command in the phone's shell, under `timeout_secs` seconds.
async::Task<AdbResult> shell_on_phone(const AndroidCall& call, std::string command,
                                      std::int64_t timeout_secs = kAdbTimeoutSecs);

// {"text": the text cut to its first 50000 characters with the cut note}.
json::Json android_text_result(std::string_view text);

// The refusal of a phone that does not let adb inject taps, swipes, typing or keys.
extern const std::string_view kInputBlockedRefusal;

// The outcome of a command that acts on the phone: on success its output text, or the done
// sentence when it printed nothing; on failure "It failed on the phone: {}" with its standard
// error (else its output), or kInputBlockedRefusal when that mentions INJECT_EVENTS.
ToolOutcome input_result(const AdbOutput& output, std::string_view done_sentence);

// "It failed on the phone: {}" with what a failing command said.
std::string failed_on_phone(const AdbOutput& output);

}  // namespace orvanta::android
