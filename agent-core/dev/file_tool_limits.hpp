// What the developer file tools share: their limits, and the flag by which the caller stops a
// tool that it no longer waits for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvanta::dev {

// The largest file that read, edit and grep read, and the largest content write takes ("20 MB").
inline constexpr std::uint64_t kMaxFileBytes = 20 * 1024 * 1024;
inline constexpr std::uint64_t kMaxFileMegabytes = kMaxFileBytes / (1024 * 1024);
// The most entries list shows, the most paths glob shows and the most matches grep shows.
inline constexpr std::size_t kMaxShown = 500;

// Raised by the caller once nobody waits for the tool's answer any more (the call was cancelled,
// the agent paused): the walks, searches and listings check it between entries and between
// pieces of a file and end at once.
using StopFlag = std::atomic<bool>;

inline bool stop_asked(const StopFlag& stop) { return stop.load(std::memory_order_relaxed); }

// The answer of a tool that was stopped; nobody reads it.
inline constexpr std::string_view kStoppedText = "The file tool was stopped.";

}  // namespace orvanta::dev
