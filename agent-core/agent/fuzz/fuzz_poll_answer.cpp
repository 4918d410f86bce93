// Reads arbitrary bytes as the body of a 200 poll answer. Reading never crashes, and what it
// gives keeps the promises its users rely on: every call's id (of the calls taken and of those
// over the limit) passes the id rule, at most kMaxCallsPerAnswer calls are taken, only the offers
// that can be kept are read, and a failure or refusal always carries a sentence. The reader skips
// what it does not keep with a lighter check than the document parser's, never a stricter one: a
// body the document parser accepts is never refused as not JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/cloud_answers.hpp"
#include "base/json.hpp"
#include "programs/program_tools.hpp"
#include "skills/skill_listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  using namespace orvanta::agent;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const PollAnswer answer = decode_poll_answer(200, bytes);
  if (const auto* paired = answer.get<PollAnswer::Paired>()) {
    if (paired->calls.size() > kMaxCallsPerAnswer) std::abort();
    if (!paired->calls_over_limit.empty() && paired->calls.size() != kMaxCallsPerAnswer) std::abort();
    for (const CloudCall& call : paired->calls) {
      if (!is_valid_id(call.id)) std::abort();
    }
    for (const std::string& id : paired->calls_over_limit) {
      if (!is_valid_id(id)) std::abort();
    }
    if (paired->programs && paired->programs->size() > programs::kMaxProgramOffers) std::abort();
    if (paired->skills && paired->skills->size() > skills::kMaxSkillOffers) std::abort();
  } else if (const auto* failed = answer.get<PollAnswer::Failed>()) {
    if (failed->message.empty()) std::abort();
    if (failed->message == kCloudUnreachable && json::parse(bytes)) std::abort();
  } else if (const auto* refused = answer.get<PollAnswer::Refused>()) {
    if (refused->message.empty()) std::abort();
  } else if (!answer.is<PollAnswer::Pending>()) {
    std::abort();  // 401 and 410 are statuses, never bodies
  }
  return 0;
}
