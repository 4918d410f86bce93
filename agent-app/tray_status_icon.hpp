// The tray's XEmbed icon (GtkStatusIcon), for desktops without a StatusNotifier host: a left
// click shows the main window when the button is released; the menu opens on a right click.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "base/result.hpp"

namespace orvanta::shell {

struct App;

class StatusIconTray {
 public:
  // Checks that the picture can be decoded (or gives why not). The icon itself is made the first
  // time it is shown, so that desktops with a StatusNotifier host never see it.
  static Result<StatusIconTray*> make(App& app, GtkWidget* menu, const std::string& tooltip);

  void set_tooltip(const std::string& tooltip);
  void set_visible(bool visible);
  // Whether a system tray has docked the icon.
  bool is_embedded() const;

 private:
  StatusIconTray(App& app, GtkWidget* menu, std::string tooltip)
      : app_(app), menu_(menu), tooltip_(std::move(tooltip)) {}

  App& app_;
  GtkWidget* menu_;
  std::string tooltip_;
  void* icon_ = nullptr;  // the GtkStatusIcon, once made
};

}  // namespace orvanta::shell
