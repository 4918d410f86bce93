// The cloud call android_dev: its gates, the adb program found on the search path, and the
// Android tool it runs.
#pragma once

#include <string_view>

#include "agent/call_gates.hpp"
#include "base/async.hpp"
#include "base/host_texts.hpp"
#include "base/json.hpp"

namespace orvanta::agent {

class Agent;

// The answer while no adb program is on the program search path.
inline constexpr std::string_view kNoAdbSentence = kHostTexts.no_adb_sentence;

// Refused while paused or while the Android switch is off; otherwise finds adb, logs
// `android_dev` with the tool's name and runs the tool that `tool` names with the member `args`
// (an empty object when absent). android_push may send the files of the shared folders, or any
// file while developer access is on, as the State was when the call started.
async::Task<CallOutcome> run_android_call(Agent& agent, json::Json args);

}  // namespace orvanta::agent
