#include <libayatana-appindicator/app-indicator.h>

#include <string_view>
#include <utility>

#include "embedded_files.hpp"
#include "make_folders.hpp"
#include "platform/atomic_file.hpp"
#include "platform/host_fs.hpp"
#include "tray_indicator.hpp"

namespace orvanta::shell {

namespace {

constexpr const char* kTrayId = "orvanta-agent";
constexpr const char* kIconName = "orvanta-agent";

// An AppIndicator without the library's own fallback: where no watcher takes the item, the
// library would put up a GtkStatusIcon of its own; the tray shows its own status icon instead,
// with this program's clicks and tooltip.
GtkStatusIcon* no_fallback(AppIndicator*) { return nullptr; }

void quiet_indicator_class_init(gpointer klass, gpointer) {
  auto* indicator_class = static_cast<AppIndicatorClass*>(klass);
  indicator_class->fallback = no_fallback;
  indicator_class->unfallback = nullptr;
}

GType quiet_indicator_type() {
  static const GType type = g_type_register_static_simple(
      app_indicator_get_type(), "OrvantaQuietIndicator", sizeof(AppIndicatorClass),
      quiet_indicator_class_init, sizeof(AppIndicator), nullptr, GTypeFlags{});
  return type;
}

// Writes the picture where the panel can read it; the folder, or empty when it cannot be written
// (the panel then looks the icon up by its name in the icon theme, where an install puts it).
std::string write_icon(const std::string& folder) {
  const EmbeddedFile* picture = find_embedded_file("tray_icon.png");
  if (picture == nullptr || !make_folders(folder)) return "";
  const std::string path = platform::join_path(folder, std::string(kIconName) + ".png");
  if (!platform::write_file_atomically(path, picture->bytes)) return "";
  return folder;
}

void on_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
  (*static_cast<std::function<void(bool)>*>(data))(connected != FALSE);
}

AppIndicator* as_indicator(void* indicator) { return static_cast<AppIndicator*>(indicator); }

}  // namespace

IndicatorTray::IndicatorTray(GtkWidget* menu, GtkWidget* open_item, const std::string& icon_folder,
                             const std::string& title, std::function<void(bool)> registered)
    : registered_(std::move(registered)) {
  const std::string theme_path = write_icon(icon_folder);
  indicator_ = g_object_new(quiet_indicator_type(), "id", kTrayId, "category", "ApplicationStatus",
                            "icon-name", kIconName, "icon-theme-path", theme_path.c_str(), nullptr);
  AppIndicator* indicator = as_indicator(indicator_);
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(on_connection_changed),
                   &registered_);
  app_indicator_set_icon_full(indicator, kIconName, "Orvanta Agent");
  app_indicator_set_title(indicator, title.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_secondary_activate_target(indicator, open_item);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
}

void IndicatorTray::set_title(const std::string& title) {
  app_indicator_set_title(as_indicator(indicator_), title.c_str());
}

}  // namespace orvanta::shell
