// A stand-in first instance for the single-instance and logging tests, built from the shell's
// own parts:
//   shell_test_helper lock STATE_DIR         takes the instance lock, prints "ready", then waits
//   shell_test_helper lock-and-wake STATE_DIR  the same with the wake listener; prints "woken"
//                                            for each wake
//   shell_test_helper start STATE_DIR        start-up's single-instance step: a first start prints
//                                            "first" and waits; a later one ends as start-up does
//   shell_test_helper log STATE_DIR          sets up logging and writes one event
// The waiting modes end when their standard input is closed.
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "base/log.hpp"
#include "instance_lock.hpp"
#include "log_setup.hpp"
#include "program_arguments.hpp"
#include "single_start.hpp"
#include "wake_listener.hpp"

namespace {

using namespace orvanta;
using namespace orvanta::shell;

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void wait_for_stdin_to_close() {
  while (std::fgetc(stdin) != EOF) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = program_arguments(argc, argv);
  if (arguments.size() != 3) return 2;
  const std::string& mode = arguments[1];
  const std::string& state_dir = arguments[2];
  if (mode == "log") {
    setup_logging(state_dir);
    log::info(log::kShell, "helper_logged", {log::text("mode", mode)});
    return 0;
  }
  if (mode == "start") {
    std::variant<InstanceLock, StartEnds> start = start_single_instance(state_dir);
    if (const auto* ends = std::get_if<StartEnds>(&start)) {
      if (ends->message) std::fprintf(stderr, "%s\n", ends->message->c_str());
      return ends->exit_code;
    }
    say("first");
    wait_for_stdin_to_close();
    return 0;
  }
  LockOutcome lock = acquire_instance_lock(state_dir);
  if (!std::holds_alternative<InstanceLock>(lock)) {
    say("not locked");
    return 1;
  }
  if (mode == "lock-and-wake") {
    if (!start_wake_listener(state_dir, [] { say("woken"); })) {
      say("no wake listener");
      return 1;
    }
  } else if (mode != "lock") {
    return 2;
  }
  say("ready");
  wait_for_stdin_to_close();
  return 0;
}
