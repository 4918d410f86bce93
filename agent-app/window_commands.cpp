#include "window_commands.hpp"

#include <iterator>
#include <utility>

#include "agent/approvals_ops.hpp"
#include "agent/pairing.hpp"
#include "agent/results.hpp"
#include "agent/ui_status.hpp"
#include "base/log.hpp"
#include "command_arguments.hpp"

namespace orvanta::shell {

using agent::add_folder;
using agent::Agent;
using agent::AgentPtr;
using agent::allow_program;
using agent::allow_skill;
using agent::apply_paused;
using agent::cancel_pairing;
using agent::ensure_skill_folder;
using agent::remove_folder;
using agent::revoke_program;
using agent::revoke_skill;
using agent::set_android_dev;
using agent::set_any_program;
using agent::set_dev_access;
using agent::set_screen_control;
using agent::start_pairing;
using agent::status_json;
using agent::ui_status;
using agent::unpair;
using agent::update_folder;

namespace {

using json::Json;

CommandAnswer answer_of(const Status<>& outcome) {
  if (!outcome) return fail(outcome.error());
  return Json(nullptr);
}

CommandAnswer answer_of(const Result<std::string>& outcome) {
  if (!outcome) return fail(outcome.error());
  return Json(*outcome);
}

CommandAnswer answer_of(FolderChoice choice) {
  if (auto* chosen = std::get_if<FolderChosen>(&choice)) return Json(std::move(chosen->path));
  if (std::holds_alternative<FolderCancelled>(choice)) return Json(nullptr);
  if (auto* unusable = std::get_if<FolderUnusable>(&choice)) {
    return fail(std::string(kFolderNotUsable) + unusable->reason);
  }
  return fail(std::string(kPickerClosed));
}

}  // namespace

Result<Theme> theme_argument(const Json& args) {
  ASSIGN_OR_RETURN(std::optional<std::string> theme, optional_text_argument(args, "theme", "set_theme"));
  if (theme == "dark") return Theme::Dark;
  if (theme == "light") return Theme::Light;
  return Theme::System;
}

WindowCommands::WindowCommands(AgentPtr agent, ShellActions actions)
    : agent_(std::move(agent)), actions_(std::move(actions)) {}

CommandAnswer WindowCommands::status() {
  if (!window_ready_written_.exchange(true)) log::info(log::kShell, "window_ready");
  Json snapshot = status_json(ui_status(*agent_));
  snapshot["autostart"] = actions_.autostart_enabled();
  return snapshot;
}

namespace {

async::Task<CommandAnswer> status_command(WindowCommands& self, Json) { co_return self.status(); }

async::Task<CommandAnswer> start_pairing_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(std::string typed, text_argument(args, "name", "start_pairing"));
  co_return answer_of(co_await start_pairing(self.agent(), std::move(typed)));
}

async::Task<CommandAnswer> cancel_pairing_command(WindowCommands& self, Json) {
  co_await cancel_pairing(self.agent());
  co_return Json(nullptr);
}

async::Task<CommandAnswer> unpair_command(WindowCommands& self, Json) {
  co_await unpair(self.agent());
  co_return Json(nullptr);
}

async::Task<CommandAnswer> allow_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(std::string name, text_argument(args, "name", "allow"));
  co_return answer_of(allow_program(*self.agent(), name));
}

async::Task<CommandAnswer> revoke_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(std::string name, text_argument(args, "name", "revoke"));
  revoke_program(*self.agent(), name);
  co_return Json(nullptr);
}

async::Task<CommandAnswer> allow_skill_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(std::string name, text_argument(args, "name", "allow_skill"));
  co_return answer_of(co_await allow_skill(self.agent(), std::move(name)));
}

async::Task<CommandAnswer> revoke_skill_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(std::string name, text_argument(args, "name", "revoke_skill"));
  revoke_skill(*self.agent(), name);
  co_return Json(nullptr);
}

async::Task<CommandAnswer> show_skill_folder_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(std::string name, text_argument(args, "name", "show_skill_folder"));
  CO_ASSIGN_OR_RETURN(std::string folder, ensure_skill_folder(*self.agent(), name));
  if (Status<> opened = self.actions().open_folder(folder); !opened) {
    co_return fail(std::string(kFilesWindowFailure) + opened.error());
  }
  co_return Json(nullptr);
}

async::Task<CommandAnswer> choose_folder_command(WindowCommands& self, Json) {
  co_return answer_of(co_await self.actions().choose_folder());
}

async::Task<CommandAnswer> add_folder_command(WindowCommands& self, Json args) {
  Result<std::vector<std::string>> texts =
      text_arguments(args, {"path", "name", "mode", "description"}, "add_folder");
  if (!texts) co_return fail(texts.error());
  const std::vector<std::string>& t = *texts;
  co_return answer_of(add_folder(*self.agent(), t[0], t[1], t[2], t[3]));
}

async::Task<CommandAnswer> update_folder_command(WindowCommands& self, Json args) {
  Result<std::vector<std::string>> texts =
      text_arguments(args, {"id", "name", "mode", "description"}, "update_folder");
  if (!texts) co_return fail(texts.error());
  const std::vector<std::string>& t = *texts;
  co_return answer_of(update_folder(*self.agent(), t[0], t[1], t[2], t[3]));
}

async::Task<CommandAnswer> remove_folder_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(std::string id, text_argument(args, "id", "remove_folder"));
  co_return answer_of(remove_folder(*self.agent(), id));
}

async::Task<CommandAnswer> set_paused_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(bool paused, switch_argument(args, "paused", "set_paused"));
  co_await apply_paused(self.agent(), paused);
  co_return Json(nullptr);
}

// The four power switches, each an ordinary call of the Agent with the member `on`.
template <void (*set)(Agent&, bool), const std::string_view& command>
async::Task<CommandAnswer> power_switch_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(bool on, switch_argument(args, "on", command));
  set(*self.agent(), on);
  co_return Json(nullptr);
}

async::Task<CommandAnswer> set_autostart_command(WindowCommands& self, Json args) {
  CO_ASSIGN_OR_RETURN(bool on, switch_argument(args, "on", "set_autostart"));
  co_return answer_of(self.actions().apply_autostart(on));
}

constexpr std::string_view kSetAnyProgram = "set_any_program";
constexpr std::string_view kSetScreenControl = "set_screen_control";
constexpr std::string_view kSetDevAccess = "set_dev_access";
constexpr std::string_view kSetAndroidDev = "set_android_dev";

constexpr WindowCommand kCommands[] = {
    {"status", status_command},
    {"start_pairing", start_pairing_command},
    {"cancel_pairing", cancel_pairing_command},
    {"unpair", unpair_command},
    {"allow", allow_command},
    {"revoke", revoke_command},
    {"allow_skill", allow_skill_command},
    {"revoke_skill", revoke_skill_command},
    {"show_skill_folder", show_skill_folder_command},
    {"choose_folder", choose_folder_command},
    {"add_folder", add_folder_command},
    {"update_folder", update_folder_command},
    {"remove_folder", remove_folder_command},
    {"set_paused", set_paused_command},
    {kSetAnyProgram, power_switch_command<&set_any_program, kSetAnyProgram>},
    {kSetScreenControl, power_switch_command<&set_screen_control, kSetScreenControl>},
    {kSetDevAccess, power_switch_command<&set_dev_access, kSetDevAccess>},
    {kSetAndroidDev, power_switch_command<&set_android_dev, kSetAndroidDev>},
    {"set_autostart", set_autostart_command},
    {"set_theme", nullptr},  // the window's appearance, set at once on the UI thread
};
static_assert(std::size(kCommands) == 20);

}  // namespace

std::span<const WindowCommand> window_commands() { return kCommands; }

const WindowCommand* find_window_command(std::string_view name) {
  for (const WindowCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool is_window_command(std::string_view name) { return find_window_command(name) != nullptr; }

async::Task<CommandAnswer> WindowCommands::run(std::string name, Json args) {
  const WindowCommand* command = find_window_command(name);
  if (command == nullptr || command->run == nullptr) co_return fail(unknown_command_text(name));
  co_return co_await command->run(*this, std::move(args));
}

}  // namespace orvanta::shell
