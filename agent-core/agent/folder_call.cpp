#include "agent/folder_call.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "base/log.hpp"
#include "folders/folder_tools.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using folders::folder_tool;
using folders::FolderToolSettings;
using state::share_state;
using state::State;

namespace {

using json::Json;

// Asks the blocking work to stop when the call's task ends, normally or by an abort.
class StopWhenDone {
 public:
  explicit StopWhenDone(std::stop_source& source) : source_(source) {}
  StopWhenDone(const StopWhenDone&) = delete;
  StopWhenDone& operator=(const StopWhenDone&) = delete;
  ~StopWhenDone() { source_.request_stop(); }

 private:
  std::stop_source& source_;
};

}  // namespace

folders::AgentFiles agent_files(const AgentConfig& config) {
  return folders::AgentFiles{
      config.state_dir, config.autostart_entry,
      {config.program_file, config.pdf_text_program, config.reaper_program}};
}

async::Task<CallOutcome> run_folder_call(Agent& agent, Json args) {
  const std::shared_ptr<const State> shared_state = share_state(agent.store);
  const State& state = *shared_state;
  if (state.paused) co_return fail(std::string(kPausedSentence));
  const std::string tool = json::text_member(args, "tool");
  std::optional<std::string> folder;
  Json tool_args = Json::object();
  if (args.is_object()) {
    if (const auto member = args.find("folder"); member != args.end() && !member->is_null()) {
      if (!member->is_string()) co_return fail("'folder' is a folder's id, or null.");
      folder = member->get<std::string>();
    }
    if (const auto member = args.find("args"); member != args.end() && !member->is_null()) {
      if (!member->is_object()) co_return fail("'args' is an object.");
      tool_args = *member;
    }
  }
  log::info(log::kAgent, "folder_tool_started", {log::text("tool", tool)});

  FolderToolSettings settings;
  settings.own_files = agent_files(agent.config);
  settings.user_folders =
      folders::UserFolders{agent.config.home_dir, agent.config.config_home, agent.config.data_home};
  for (const state::Approved& approved : state.approved) settings.approved_programs.push_back(approved.path);
  for (const state::ApprovedSkill& skill : state.approved_skills) {
    for (const state::ApprovedScript& script : skill.scripts)
      settings.approved_programs.push_back(script.program);
  }
  settings.pdf.readers = agent.config.pdf_readers;
  std::stop_source stop;
  const StopWhenDone stop_when_done(stop);
  auto job = [folders = state.folders, tool, folder, tool_args = std::move(tool_args), settings,
              token = stop.get_token()] {
    return folder_tool(folders, tool, folder, tool_args, settings, token);
  };
  Result<CallOutcome> outcome = co_await async::run_blocking(agent.blocking, std::move(job));
  if (!outcome) co_return fail("The folder tool stopped: " + outcome.error());
  co_return std::move(*outcome);
}

}  // namespace orvanta::agent
