#include <gio/gio.h>

#include <string_view>
#include <utility>

#include "status_notifier_host.hpp"

namespace orvanta::shell {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";

struct HostWatch {
  std::function<void(bool)> changed;
  GDBusProxy* proxy = nullptr;
  bool told = false;
  bool registered = false;

  void tell(bool now) {
    if (told && now == registered) return;
    told = true;
    registered = now;
    changed(now);
  }
};

// The property as the proxy holds it: false while no watcher owns the name.
bool cached_host_registered(GDBusProxy* proxy) {
  gchar* owner = g_dbus_proxy_get_name_owner(proxy);
  if (owner == nullptr) return false;
  g_free(owner);
  GVariant* value = g_dbus_proxy_get_cached_property(proxy, kHostProperty);
  if (value == nullptr) return false;
  const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  return registered;
}

void on_property_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* watch = static_cast<HostWatch*>(data);
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (answer == nullptr) {
    watch->tell(cached_host_registered(watch->proxy));
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_dbus_proxy_set_cached_property(watch->proxy, kHostProperty, value);
  g_variant_unref(value);
  g_variant_unref(answer);
  watch->tell(registered);
}

// Watchers announce hosts by signals and need not send PropertiesChanged: the property is read
// afresh after each of them.
void read_property(HostWatch& watch) {
  gchar* owner = g_dbus_proxy_get_name_owner(watch.proxy);
  if (owner == nullptr) {
    watch.tell(false);
    return;
  }
  g_dbus_connection_call(g_dbus_proxy_get_connection(watch.proxy), owner, kWatcherPath,
                         "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherInterface, kHostProperty), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, on_property_read, &watch);
  g_free(owner);
}

void on_signal(GDBusProxy*, gchar*, gchar* signal, GVariant*, gpointer data) {
  const std::string_view name = signal;
  if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
    read_property(*static_cast<HostWatch*>(data));
  }
}

void on_properties_changed(GDBusProxy* proxy, GVariant*, GStrv, gpointer data) {
  static_cast<HostWatch*>(data)->tell(cached_host_registered(proxy));
}

// A watcher that comes (its properties loaded first) or goes.
void on_owner_changed(GObject*, GParamSpec*, gpointer data) { read_property(*static_cast<HostWatch*>(data)); }

void on_proxy_ready(GObject*, GAsyncResult* result, gpointer data) {
  auto* watch = static_cast<HostWatch*>(data);
  watch->proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
  if (watch->proxy == nullptr) {  // no session bus: no host
    watch->tell(false);
    return;
  }
  g_signal_connect(watch->proxy, "g-signal", G_CALLBACK(on_signal), watch);
  g_signal_connect(watch->proxy, "g-properties-changed", G_CALLBACK(on_properties_changed), watch);
  g_signal_connect(watch->proxy, "notify::g-name-owner", G_CALLBACK(on_owner_changed), watch);
  read_property(*watch);
}

}  // namespace

void watch_status_notifier_host(std::function<void(bool registered)> changed) {
  auto* watch = new HostWatch{std::move(changed)};  // lives as long as the program
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, kWatcherName,
                           kWatcherPath, kWatcherInterface, nullptr, on_proxy_ready, watch);
}

}  // namespace orvanta::shell
