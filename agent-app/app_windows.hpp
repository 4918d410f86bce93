// The application on Windows: the one object that the window, the tray, the bridge and the
// set-up step share. It is made once by start-up and lives until the process ends; its windows,
// web views and tray icon are touched only on the UI thread (the main thread).
#pragma once

// Winsock before windows.h, which would otherwise bring the old Winsock that Asio refuses.
#include <winsock2.h>

#include <windows.h>

#include <memory>
#include <string>

#include "agent/agent.hpp"
#include "desktop_screen.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

class NotifyTray;
class WebViewHost;

struct App {
  std::string state_dir;
  agent::AgentPtr agent;
  DesktopScreenPtr screen;                   // the screen backend the Agent holds too
  std::unique_ptr<WindowCommands> commands;  // the page's commands

  // UI thread only.
  HWND main_window = nullptr;         // the window labelled "main"
  std::unique_ptr<WebViewHost> view;  // the page in the main window
  std::unique_ptr<NotifyTray> tray;
};

}  // namespace orvanta::shell
