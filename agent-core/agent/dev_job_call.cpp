#include "agent/dev_job_call.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "agent/agent.hpp"
#include "agent/call_gates.hpp"
#include "agent/jobs.hpp"

namespace orvanta::agent {
namespace {

using json::Json;

// `tail` of a dev_job call: a whole non-negative number, 0 counting as 1, at most 30000.
std::size_t read_tail(const Json& args) {
  if (!args.is_object()) return kJobTailMax;
  const auto member = args.find("tail");
  if (member == args.end()) return kJobTailMax;
  std::uint64_t value = 0;
  if (member->is_number_unsigned()) {
    value = member->get<std::uint64_t>();
  } else if (member->is_number_integer() && member->get<std::int64_t>() >= 0) {
    value = static_cast<std::uint64_t>(member->get<std::int64_t>());
  } else {
    return kJobTailMax;
  }
  if (value == 0) return 1;
  if (value > kJobTailMax) return kJobTailMax;
  return static_cast<std::size_t>(value);
}

}  // namespace

Result<Json> run_dev_job(Agent& agent, const Json& args) {
  if (auto refusal = require_dev_access(agent, kDevAccessOffSentence)) return fail(std::move(*refusal));
  JobTable& table = *agent.jobs;

  const std::string action = json::text_member(args, "action", "output");
  if (action == "list") return Json{{"jobs", list_jobs(table)}};

  const std::string id = json::text_member(args, "job");
  JobPtr job = find_job(table, id);
  if (!job) return fail("There is no job '" + id + "': list them with action list.");
  if (action == "output") return job_view(*job, id, read_tail(args));
  if (action == "stop") {
    Json answer = Json::object();
    answer["job"] = id;
    answer["stopped"] = stop_job(table, id);
    return answer;
  }
  return fail("'" + action + "' is not an action: output, stop or list.");
}

}  // namespace orvanta::agent
