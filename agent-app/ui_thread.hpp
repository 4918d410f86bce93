// Jobs for the UI thread: any thread may queue one; the main loop runs it on the main thread.
#pragma once

#include <functional>

namespace orvanta::shell {

// Queues `job` to the UI thread's main loop without waiting for it. Always queued, also when
// called on the UI thread, so a job never runs on another thread or inside its caller.
void post_to_ui(std::function<void()> job);

}  // namespace orvanta::shell
