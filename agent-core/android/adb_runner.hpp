// The one way the Android tools run adb: one child process per run, with an argument list and a
// time-out, no input, both outputs captured, killed when it runs too long or when the run is
// dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/async.hpp"
#include "base/result.hpp"

namespace orvanta::android {

// What one finished adb run gives back.
struct AdbOutput {
  std::string stdout_bytes;  // standard output as captured, undecoded
  std::string stderr_text;   // standard error decoded as UTF-8 (U+FFFD for bad bytes), trimmed
  bool success = false;      // exit code 0
};

// A run that could not give an AdbOutput ("adb could not be run: ..." or the time-out text);
// an adb that ran and failed is an AdbOutput with success false instead.
using AdbResult = Result<AdbOutput>;

// The most bytes of each output kept from one run (a screenshot is a PNG of a few MiB); the rest
// is read and dropped, so that a flood of output cannot exhaust the agent's memory.
inline constexpr std::size_t kAdbKeepBytes = std::size_t{64} << 20;

// After adb itself has ended, how long its pipes are still read: a server that adb started on the
// first call may hold them open for as long as it runs.
inline constexpr std::chrono::milliseconds kAdbExitGrace{250};

class AdbRunner {
 public:
  // `program` is the adb file, used as it is given.
  explicit AdbRunner(std::string program) : program_(std::move(program)) {}

  // A pending run of adb with these arguments: nothing starts until it is awaited, and the
  // time-out counts from then (one too long for the clock means no limit). Dropping the run
  // before it ends kills adb. `standard_input`: a descriptor of the agent's that adb reads as its
  // standard input (a file it sends); -1: the null device.
  async::Task<AdbResult> operator()(std::vector<std::string> args, std::chrono::milliseconds timeout,
                                    int standard_input = -1) const;

  const std::string& program() const { return program_; }

 private:
  std::string program_;
};

using AdbRunnerRef = std::shared_ptr<const AdbRunner>;

// The work of one pending run.
async::Task<AdbResult> run_adb(std::string program, std::vector<std::string> args,
                               std::chrono::milliseconds timeout, int standard_input = -1);

// "-s", the serial, then the tool's own arguments.
std::vector<std::string> adb_device_args(std::string_view serial, std::vector<std::string> args);

// Runs "-s", the serial, "shell" and the command as one argument, under `timeout_secs` seconds.
async::Task<AdbResult> adb_shell(const AdbRunner& runner, std::string serial, std::string command,
                                 std::int64_t timeout_secs);

}  // namespace orvanta::android
