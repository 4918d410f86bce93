// What every call shares below the dispatcher: the outcome a call gives, the sentences that refuse
// a call while the agent is paused or a power switch is off, and the gates of the developer and
// Android calls. The dispatcher and each call include this; it includes none of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::agent {

class Agent;

// A call's outcome: the JSON value of a success, or the sentence the call fails with.
using CallOutcome = Result<json::Json>;

// The refusal of every call but ping while paused, and the answer of each call that pausing stops.
inline constexpr std::string_view kPausedSentence =
    "Orvanta Agent is paused on that PC. The person can turn 'Let Orvanta run programs on this "
    "PC' back on in Orvanta Agent.";
inline constexpr std::string_view kDevAccessOffSentence =
    "Developer access is off on that PC. The person can turn on 'Let Orvanta use this PC as a "
    "developer' in Orvanta Agent.";
inline constexpr std::string_view kAndroidOffSentence =
    "The Android toolkit is off on that PC. The person can turn on 'Let Orvanta use Android "
    "phones on this PC' in Orvanta Agent.";
inline constexpr std::string_view kAnyProgramOffSentence =
    "Running any program is off on that PC. Only the programs the person allowed run there; they "
    "can turn on 'Let Orvanta run any program on this PC' in Orvanta Agent.";
inline constexpr std::string_view kScreenOffSentence =
    "Screen control is off on that PC. The person can turn on 'Let Orvanta see and control this "
    "PC's screen' in Orvanta Agent.";
inline constexpr std::string_view kNoScreenSentence = "This PC has no screen Orvanta Agent can show.";

// The gates of the developer and Android calls: the paused sentence, else `refusal` when the
// switch (dev_access, android_dev) is off, else nothing.
std::optional<std::string> require_dev_access(Agent& agent, std::string_view refusal);
std::optional<std::string> require_android_dev(Agent& agent, std::string_view refusal);

}  // namespace orvanta::agent
