// The application: the one object that the window, the tray, the bridge and the set-up step
// share. It is made once by start-up and lives until the process ends; everything in it that is
// a window or a tray item is touched only on the UI thread (the main thread).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "agent/agent.hpp"
#include "desktop_screen.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

struct Tray;

struct App {
  std::string state_dir;
  agent::AgentPtr agent;
  DesktopScreenPtr screen;                   // the screen backend the Agent holds too
  std::unique_ptr<WindowCommands> commands;  // the page's commands

  // UI thread only.
  GtkWindow* main_window = nullptr;  // the window labelled "main"
  WebKitWebView* view = nullptr;
  Tray* tray = nullptr;
};

}  // namespace orvanta::shell
