// The native folder picker for the page's "Add a folder…".
#pragma once

#include "base/async.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

struct App;

// Shows the picker, titled "Choose a folder for Orvanta" and modal to the main window, through
// the UI thread's queue without holding that thread, and waits for its one answer.
async::Task<FolderChoice> choose_folder_with_picker(App& app);

}  // namespace orvanta::shell
