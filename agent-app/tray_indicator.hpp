// The tray's StatusNotifierItem, made with libayatana-appindicator: id "orvanta-agent", the
// program's picture, the tray's menu (exported over com.canonical.dbusmenu) and the tooltip's text
// as its title. A secondary activation (a middle click in most panels) opens the window, as the
// menu's Open does.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace orvanta::shell {

class IndicatorTray {
 public:
  // `icon_folder` is where the picture is written for the panel to read. `registered` runs on
  // the UI thread whenever the item's registration with a StatusNotifierWatcher changes.
  IndicatorTray(GtkWidget* menu, GtkWidget* open_item, const std::string& icon_folder,
                const std::string& title, std::function<void(bool)> registered);
  IndicatorTray(const IndicatorTray&) = delete;
  IndicatorTray& operator=(const IndicatorTray&) = delete;

  void set_title(const std::string& title);

 private:
  void* indicator_;  // the AppIndicator, kept for the life of the program
  std::function<void(bool)> registered_;
};

}  // namespace orvanta::shell
