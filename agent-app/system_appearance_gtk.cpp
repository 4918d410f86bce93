#include <gio/gio.h>

#include <optional>
#include <string_view>

#include "appearance.hpp"
#include "system_appearance.hpp"

namespace orvanta::shell {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
constexpr int kPortalTimeLimitMs = 5000;

// UI thread only.
struct Appearance {
  GtkSettings* settings = nullptr;
  Theme chosen = Theme::System;
  std::optional<ColorScheme> desktop;  // what the portal says; nothing without a portal
};

Appearance& appearance() {
  static Appearance state;
  return state;
}

void apply() {
  Appearance& state = appearance();
  if (state.settings == nullptr) return;
  if (const std::optional<bool> dark = window_prefers_dark(state.chosen, state.desktop)) {
    g_object_set(state.settings, kPreferDark, *dark ? TRUE : FALSE, nullptr);
  } else {
    // Back to the value of the session (GTK's settings file and the desktop's XSETTINGS).
    gtk_settings_reset_property(state.settings, kPreferDark);
  }
}

// A color-scheme value as the portal sends it: a uint32 (some send it as a variant in a variant).
std::optional<ColorScheme> scheme_of(GVariant* value) {
  GVariant* inner = value;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) inner = g_variant_get_variant(value);
  std::optional<ColorScheme> scheme;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
    scheme = color_scheme_from_portal(g_variant_get_uint32(inner));
  if (inner != value) g_variant_unref(inner);
  return scheme;
}

void on_read_all(GObject* source, GAsyncResult* result, gpointer) {
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (answer == nullptr) return;  // no portal, or one without these settings
  GVariant* spaces = g_variant_get_child_value(answer, 0);
  GVariant* keys = g_variant_lookup_value(spaces, kAppearance, G_VARIANT_TYPE("a{sv}"));
  if (keys != nullptr) {
    if (GVariant* value = g_variant_lookup_value(keys, kColorScheme, nullptr)) {
      if (const std::optional<ColorScheme> scheme = scheme_of(value)) {
        appearance().desktop = scheme;
        apply();
      }
      g_variant_unref(value);
    }
    g_variant_unref(keys);
  }
  g_variant_unref(spaces);
  g_variant_unref(answer);
}

void read_portal(GDBusConnection* bus) {
  const gchar* spaces[] = {kAppearance, nullptr};
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "ReadAll",
                         g_variant_new("(^as)", spaces), G_VARIANT_TYPE("(a{sa{sv}})"),
                         G_DBUS_CALL_FLAGS_NONE, kPortalTimeLimitMs, nullptr, on_read_all, nullptr);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (std::string_view(space) == kAppearance && std::string_view(key) == kColorScheme) {
    if (const std::optional<ColorScheme> scheme = scheme_of(value)) {
      appearance().desktop = scheme;
      apply();
    }
  }
  g_variant_unref(value);
}

void on_portal_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer) { read_portal(bus); }

void on_portal_vanished(GDBusConnection*, const gchar*, gpointer) {
  if (!appearance().desktop) return;
  appearance().desktop.reset();
  apply();
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr) return;  // no session bus: GTK's own settings alone
  g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
                                     kAppearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr,
                                     nullptr);
  g_bus_watch_name_on_connection(bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_portal_appeared,
                                 on_portal_vanished, nullptr, nullptr);
  read_portal(bus);  // starts the portal where the desktop has one to start
}

}  // namespace

void follow_desktop_appearance(GtkSettings* settings) {
  appearance().settings = settings;
  apply();
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

void choose_appearance(GtkSettings* settings, Theme theme) {
  appearance().settings = settings;
  appearance().chosen = theme;
  apply();
}

}  // namespace orvanta::shell
