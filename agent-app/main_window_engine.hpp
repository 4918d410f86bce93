// The web engine behind the main window's page, as the process starts.
#pragma once

namespace orvanta::shell {

// Makes WebKit, in this process and in the web processes it starts, allocate with the C
// library's allocator, which does nothing while the page is idle. Called first thing in main,
// while the process has one thread: the first time it starts the program again, in place, with
// the same arguments and an environment variable that says so.
void choose_web_engine_allocator(char** argv);

}  // namespace orvanta::shell
