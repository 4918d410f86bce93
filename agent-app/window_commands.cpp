#include "window_commands.hpp"

#include <algorithm>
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

// The four power switches, each an ordinary call of the Agent.
using SwitchSetter = void (*)(Agent&, bool);
SwitchSetter power_switch(std::string_view command) {
  if (command == "set_any_program") return &set_any_program;
  if (command == "set_screen_control") return &set_screen_control;
  if (command == "set_dev_access") return &set_dev_access;
  if (command == "set_android_dev") return &set_android_dev;
  return nullptr;
}

}  // namespace

bool is_window_command(std::string_view name) {
  return std::find(kWindowCommandNames.begin(), kWindowCommandNames.end(), name) != kWindowCommandNames.end();
}

Result<Theme> theme_argument(const Json& args) {
  Result<std::optional<std::string>> theme = optional_text_argument(args, "theme", "set_theme");
  if (!theme) return fail(theme.error());
  if (*theme == "dark") return Theme::Dark;
  if (*theme == "light") return Theme::Light;
  return Theme::System;
}

WindowCommands::WindowCommands(AgentPtr agent, ShellActions actions)
    : agent_(std::move(agent)), actions_(std::move(actions)) {}

async::Task<CommandAnswer> WindowCommands::status() {
  if (!window_ready_written_.exchange(true)) log::info(log::kShell, "window_ready");
  Json snapshot = status_json(ui_status(*agent_));
  snapshot["autostart"] = actions_.autostart_enabled();
  co_return snapshot;
}

async::Task<CommandAnswer> WindowCommands::run(std::string name, Json args) {
  if (name == "status") co_return co_await status();

  if (name == "start_pairing") {
    Result<std::string> typed = text_argument(args, "name", name);
    if (!typed) co_return fail(typed.error());
    co_return answer_of(co_await start_pairing(agent_, std::move(*typed)));
  }
  if (name == "cancel_pairing") {
    co_await cancel_pairing(agent_);
    co_return Json(nullptr);
  }
  if (name == "unpair") {
    co_await unpair(agent_);
    co_return Json(nullptr);
  }

  if (name == "allow" || name == "revoke" || name == "allow_skill" || name == "revoke_skill" ||
      name == "show_skill_folder") {
    Result<std::string> tool = text_argument(args, "name", name);
    if (!tool) co_return fail(tool.error());
    if (name == "allow") co_return answer_of(allow_program(*agent_, *tool));
    if (name == "revoke") {
      revoke_program(*agent_, *tool);
      co_return Json(nullptr);
    }
    if (name == "allow_skill") co_return answer_of(co_await allow_skill(agent_, std::move(*tool)));
    if (name == "revoke_skill") {
      revoke_skill(*agent_, *tool);
      co_return Json(nullptr);
    }
    Result<std::string> folder = ensure_skill_folder(*agent_, *tool);
    if (!folder) co_return fail(folder.error());
    if (Status<> opened = actions_.open_folder(*folder); !opened) {
      co_return fail(std::string(kFilesWindowFailure) + opened.error());
    }
    co_return Json(nullptr);
  }

  if (name == "choose_folder") co_return answer_of(co_await actions_.choose_folder());

  if (name == "add_folder") {
    Result<std::vector<std::string>> texts =
        text_arguments(args, {"path", "name", "mode", "description"}, name);
    if (!texts) co_return fail(texts.error());
    const std::vector<std::string>& t = *texts;
    co_return answer_of(add_folder(*agent_, t[0], t[1], t[2], t[3]));
  }
  if (name == "update_folder") {
    Result<std::vector<std::string>> texts =
        text_arguments(args, {"id", "name", "mode", "description"}, name);
    if (!texts) co_return fail(texts.error());
    const std::vector<std::string>& t = *texts;
    co_return answer_of(update_folder(*agent_, t[0], t[1], t[2], t[3]));
  }
  if (name == "remove_folder") {
    Result<std::string> id = text_argument(args, "id", name);
    if (!id) co_return fail(id.error());
    co_return answer_of(remove_folder(*agent_, *id));
  }

  if (name == "set_paused") {
    Result<bool> paused = switch_argument(args, "paused", name);
    if (!paused) co_return fail(paused.error());
    co_await apply_paused(agent_, *paused);
    co_return Json(nullptr);
  }
  if (SwitchSetter setter = power_switch(name)) {
    Result<bool> on = switch_argument(args, "on", name);
    if (!on) co_return fail(on.error());
    setter(*agent_, *on);
    co_return Json(nullptr);
  }
  if (name == "set_autostart") {
    Result<bool> on = switch_argument(args, "on", name);
    if (!on) co_return fail(on.error());
    co_return answer_of(actions_.apply_autostart(*on));
  }

  co_return fail(unknown_command_text(name));
}

}  // namespace orvanta::shell
