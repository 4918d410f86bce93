// The UI thread's message loop on Windows: the thread that runs it is the UI thread, where the
// tray and the windows live and where the jobs of post_to_ui run, in the order they were queued.
#pragma once

namespace orvanta::shell {

// Runs the calling thread's message loop, and the jobs queued with post_to_ui (also those queued
// before it started), until stop_ui_loop. False when the loop's window could not be made.
bool run_ui_loop();

// Ends the loop once the jobs queued before it have run; any thread, without waiting.
void stop_ui_loop();

}  // namespace orvanta::shell
