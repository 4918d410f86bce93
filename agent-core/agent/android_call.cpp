#include "agent/android_call.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agent/agent.hpp"
#include "agent/folder_call.hpp"
#include "android/adb_runner.hpp"
#include "android/android_tool.hpp"
#include "android/push_source.hpp"
#include "base/log.hpp"
#include "programs/program_resolution.hpp"
#include "state/state_store.hpp"

namespace orvanta::agent {

using android::AdbRunner;
using android::android_tool;
using android::push_sources_of;
using programs::resolve_program;
using state::share_state;

async::Task<CallOutcome> run_android_call(Agent& agent, json::Json args) {
  if (std::optional<std::string> refused = require_android_dev(agent, kAndroidOffSentence)) {
    co_return fail(std::move(*refused));
  }
  // What android_push may send is read from the State as it is when the call starts.
  android::PushSources push_sources = push_sources_of(*share_state(agent.store), agent_files(agent.config));

  std::string tool = json::text_member(args, "tool");
  json::Json tool_args = json::Json::object();
  if (args.is_object()) {
    if (const auto member = args.find("args"); member != args.end()) tool_args = *member;
  }

  const std::optional<std::string> adb = resolve_program("adb", agent.config.search_path);
  if (!adb) co_return fail(std::string(kNoAdbSentence));
  log::info(log::kAgent, "android_dev", {log::text("tool", tool)});
  auto runner = std::make_shared<const AdbRunner>(*adb);
  std::string home = agent.config.home_dir;
  co_return co_await android_tool(std::move(tool), std::move(tool_args), std::move(home), std::move(runner),
                                  std::move(push_sources));
}

}  // namespace orvanta::agent
