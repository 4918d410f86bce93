#include "bridge_dispatch.hpp"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "bridge_message.hpp"
#include "command_arguments.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {

namespace {

CommandAnswer failed_command(const std::exception& error) {
  return fail(std::string("The command failed: ") + error.what());
}

void answer_on_ui(BridgeAnswer answer, CommandAnswer outcome) {
  post_to_ui([answer = std::move(answer), outcome = std::move(outcome)] { answer(outcome); });
}

async::Task<void> run_command(WindowCommands* commands, BridgeAnswer answer, BridgeCall call) {
  CommandAnswer outcome = json::Json(nullptr);
  try {
    outcome = co_await commands->run(std::move(call.command), std::move(call.args));
  } catch (const std::exception& error) {
    outcome = failed_command(error);
  }
  answer_on_ui(std::move(answer), std::move(outcome));
}

// The page's read of each second: status never waits, so it is one job on a worker; a task of
// its own (a strand, a coroutine frame, their hand-overs) would wake several threads each time.
void read_status(WindowCommands* commands, BridgeAnswer answer) {
  CommandAnswer outcome = json::Json(nullptr);
  try {
    outcome = commands->status();
  } catch (const std::exception& error) {
    outcome = failed_command(error);
  }
  answer_on_ui(std::move(answer), std::move(outcome));
}

}  // namespace

void dispatch_bridge_message(WindowCommands& commands, const async::Executor& executor, std::string_view text,
                             std::string_view key, const SetTheme& set_theme, BridgeAnswer answer) {
  Result<BridgeCall> call = read_bridge_message(text, key);
  if (!call) {
    answer(fail(call.error()));
    return;
  }
  const WindowCommand* command = find_window_command(call->command);
  if (command == nullptr) {
    answer(fail(unknown_command_text(call->command)));
    return;
  }
  if (command->run == nullptr) {  // the one command of the UI thread: the window's appearance
    Result<Theme> theme = theme_argument(call->args);
    if (!theme) {
      answer(fail(theme.error()));
      return;
    }
    if (Status<> set = set_theme(*theme); !set) {
      answer(fail(set.error()));
      return;
    }
    answer(json::Json(nullptr));
    return;
  }
  if (call->command == "status") {
    boost::asio::post(executor, [commands = &commands, answer = std::move(answer)]() mutable {
      read_status(commands, std::move(answer));
    });
    return;
  }
  async::spawn(executor, run_command(&commands, std::move(answer), std::move(*call)));
}

}  // namespace orvanta::shell
