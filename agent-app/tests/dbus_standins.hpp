// Stand-ins for the desktop's services on the test's own session bus, written with GDBus: a
// StatusNotifierWatcher (the panel's side of the tray) that records the items that register and
// can say whether a host is there, a client that reads a registered item (its properties and its
// com.canonical.dbusmenu menu) and activates it, and the settings portal's appearance part.
// The stand-ins answer on a thread of their own, all the time, so the program under test never
// waits for them while the test itself blocks; what they hold is read under the bus's lock.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::shell::testing {

// The test's connection to the session bus, with a main context of its own on which the
// stand-ins' calls are answered by a thread that serves it for the bus's whole life. Objects are
// registered on that thread (on_server), so their calls arrive there.
class TestBus {
 public:
  TestBus() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    server_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~TestBus() {
    pump_for(std::chrono::milliseconds(50));
    g_main_loop_quit(loop_);
    server_.join();
    if (connection_ != nullptr) g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Runs `job` on the serving thread and waits for it: what it registers is served there.
  void on_server(const std::function<void()>& job) {
    struct Call {
      const std::function<void()>* job;
      std::mutex mutex;
      std::condition_variable done_changed;
      bool done = false;
    } call;
    call.job = &job;
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
          auto* c = static_cast<Call*>(data);
          (*c->job)();
          std::lock_guard held(c->mutex);
          c->done = true;
          c->done_changed.notify_all();
          return G_SOURCE_REMOVE;
        },
        &call);
    std::unique_lock held(call.mutex);
    call.done_changed.wait(held, [&] { return call.done; });
  }
  TestBus(const TestBus&) = delete;
  TestBus& operator=(const TestBus&) = delete;

  GDBusConnection* connection() const { return connection_; }

  // Held while a stand-in answers, and by the test while it reads what a stand-in holds.
  std::recursive_mutex& lock() { return lock_; }

  // Waits (the stand-ins answering meanwhile) until `done` holds or `limit` runs out; gives
  // whether it holds.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void pump_for(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    pump_until([until] { return std::chrono::steady_clock::now() >= until; }, time + time);
  }

  // Takes a well-known name; gives whether this connection owns it now.
  bool own_name(const std::string& name) {
    GVariant* answer = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "RequestName", g_variant_new("(su)", name.c_str(), 4u /* do not queue */));
    if (answer == nullptr) return false;
    guint32 result = 0;
    g_variant_get(answer, "(u)", &result);
    g_variant_unref(answer);
    return result == 1;  // primary owner
  }

  void release_name(const std::string& name) {
    if (GVariant* answer = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "ReleaseName", g_variant_new("(s)", name.c_str()))) {
      g_variant_unref(answer);
    }
  }

  // A method call, answered while this thread waits; the answer or null (the error in `error`).
  GVariant* call(const std::string& service, const std::string& path, const std::string& interface,
                 const std::string& method, GVariant* arguments, std::string* error = nullptr) {
    GError* failure = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(connection_, service.c_str(), path.c_str(),
                                                   interface.c_str(), method.c_str(), arguments, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &failure);
    if (failure != nullptr) {
      if (error != nullptr) *error = failure->message;
      g_error_free(failure);
    }
    return answer;
  }

  void emit(const std::string& path, const std::string& interface, const std::string& signal,
            GVariant* arguments) {
    g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), interface.c_str(), signal.c_str(),
                                  arguments, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  std::recursive_mutex lock_;
  std::thread server_;
};

// An object with one interface on the bus, its calls and property reads answered by functions.
class StandInObject {
 public:
  using MethodHandler =
      std::function<GVariant*(const std::string& sender, const std::string& method, GVariant*)>;
  using PropertyHandler = std::function<GVariant*(const std::string& property)>;

  StandInObject(TestBus& bus, const std::string& path, const char* introspection, MethodHandler on_call,
                PropertyHandler on_property)
      : bus_(bus), on_call_(std::move(on_call)), on_property_(std::move(on_property)) {
    node_ = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable = {method_call, get_property, nullptr, {}};
    bus.on_server([&] {
      registration_ = g_dbus_connection_register_object(bus.connection(), path.c_str(), node_->interfaces[0],
                                                        &vtable, this, nullptr, nullptr);
    });
  }
  ~StandInObject() {
    if (registration_ != 0) {
      bus_.on_server([&] { g_dbus_connection_unregister_object(bus_.connection(), registration_); });
    }
    g_dbus_node_info_unref(node_);
  }
  StandInObject(const StandInObject&) = delete;
  StandInObject& operator=(const StandInObject&) = delete;

  bool registered() const { return registration_ != 0; }

 private:
  static void method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                          gpointer data) {
    auto* self = static_cast<StandInObject*>(data);
    GVariant* answer = nullptr;
    {
      std::lock_guard held(self->bus_.lock());
      answer = self->on_call_(sender, method, parameters);
    }
    g_dbus_method_invocation_return_value(invocation, answer);
  }

  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* property, GError**, gpointer data) {
    auto* self = static_cast<StandInObject*>(data);
    std::lock_guard held(self->bus_.lock());
    return self->on_property_(property);
  }

  TestBus& bus_;
  MethodHandler on_call_;
  PropertyHandler on_property_;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
};

// A StatusNotifierWatcher: records each item that registers and says whether a host is there.
class StandInWatcher {
 public:
  struct Item {
    std::string service;  // the item's unique bus name
    std::string path;     // its object path
  };

  StandInWatcher(TestBus& bus, bool host_registered)
      : bus_(bus),
        host_(host_registered),
        object_(
            bus, "/StatusNotifierWatcher", kIntrospection,
            [this](const std::string& sender, const std::string& method, GVariant* arguments) -> GVariant* {
              if (method == "RegisterStatusNotifierItem") {
                const gchar* name = nullptr;
                g_variant_get(arguments, "(&s)", &name);
                const std::string given = name;
                items_.push_back(given.starts_with("/") ? Item{sender, given}
                                                        : Item{given, "/StatusNotifierItem"});
                bus_.emit("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                          "StatusNotifierItemRegistered", g_variant_new("(s)", (sender + given).c_str()));
              }
              return nullptr;
            },
            [this](const std::string& property) -> GVariant* {
              if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(host_);
              if (property == "ProtocolVersion") return g_variant_new_int32(0);
              GVariantBuilder names;
              g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
              for (const Item& item : items_)
                g_variant_builder_add(&names, "s", (item.service + item.path).c_str());
              return g_variant_builder_end(&names);
            }) {
    owned_ = object_.registered() && bus.own_name("org.kde.StatusNotifierWatcher");
  }
  ~StandInWatcher() {
    if (owned_) bus_.release_name("org.kde.StatusNotifierWatcher");
  }

  bool started() const { return owned_; }
  std::vector<Item> items() const {
    std::lock_guard held(bus_.lock());
    return items_;
  }

  // A panel starts (or stops) showing items: the property changes and the signal says so.
  void set_host(bool registered) {
    {
      std::lock_guard held(bus_.lock());
      host_ = registered;
    }
    bus_.emit("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
              registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr);
  }

 private:
  static constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

  TestBus& bus_;
  bool host_;
  std::vector<Item> items_;
  StandInObject object_;
  bool owned_ = false;
};

// One entry of a com.canonical.dbusmenu menu.
struct MenuEntry {
  std::int32_t id = 0;
  std::string label;
  std::string type;  // "separator", or empty for an ordinary item
  bool enabled = true;
  bool visible = true;
};

// A registered StatusNotifierItem, read and used as a panel does.
class ItemClient {
 public:
  ItemClient(TestBus& bus, std::string service, std::string path)
      : bus_(bus), service_(std::move(service)), path_(std::move(path)) {}

  // A text property of org.kde.StatusNotifierItem (an object path is given as its text).
  std::optional<std::string> property(const std::string& name) {
    GVariant* answer = bus_.call(service_, path_, "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()));
    if (answer == nullptr) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    std::optional<std::string> text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
      text = g_variant_get_string(value, nullptr);
    }
    g_variant_unref(value);
    g_variant_unref(answer);
    return text;
  }

  // The top level of the item's menu, in order.
  std::vector<MenuEntry> menu() {
    std::vector<MenuEntry> entries;
    const std::optional<std::string> menu_path = property("Menu");
    if (!menu_path) return entries;
    GVariant* answer = bus_.call(service_, *menu_path, "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (answer == nullptr) return entries;
    guint32 revision = 0;
    GVariant* root = nullptr;
    g_variant_get(answer, "(u@(ia{sv}av))", &revision, &root);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      MenuEntry entry;
      GVariant* properties = nullptr;
      g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
      const gchar* text = nullptr;
      if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
      if (g_variant_lookup(properties, "type", "&s", &text)) entry.type = text;
      gboolean flag = TRUE;
      if (g_variant_lookup(properties, "enabled", "b", &flag)) entry.enabled = flag != FALSE;
      if (g_variant_lookup(properties, "visible", "b", &flag)) entry.visible = flag != FALSE;
      entries.push_back(entry);
      g_variant_unref(properties);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(answer);
    return entries;
  }

  // A click on the menu entry with that label; gives whether the item took it.
  // Waits up to 5 s for the entry to be in the menu and for the menu to take the click. A menu
  // that refuses the click (an entry it no longer has, while it renews its layout) did nothing,
  // so the click is tried again. A program that left the bus before it answered took the click
  // (Quit ends it at once); a click that timed out is not tried again.
  bool click(const std::string& label) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string refusal = "no such entry";
    for (;;) {
      if (const std::optional<std::string> menu_path = property("Menu")) {
        for (const MenuEntry& entry : menu()) {
          if (entry.label != label) continue;
          GVariant* answer =
              bus_.call(service_, *menu_path, "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u), &refusal);
          if (answer != nullptr) {
            g_variant_unref(answer);
            return true;
          }
          if (refusal.find("disconnected from message bus without replying") != std::string::npos)
            return true;
          if (refusal.find("Timeout") != std::string::npos || refusal.find("NoReply") != std::string::npos) {
            ADD_FAILURE() << "clicking '" << label << "': " << refusal;
            return false;
          }
          break;
        }
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "clicking '" << label << "': " << refusal;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The panel's secondary activation (a middle click on the icon).
  bool secondary_activate() {
    GVariant* answer = bus_.call(service_, path_, "org.kde.StatusNotifierItem", "SecondaryActivate",
                                 g_variant_new("(ii)", 0, 0));
    if (answer == nullptr) return false;
    g_variant_unref(answer);
    return true;
  }

 private:
  TestBus& bus_;
  std::string service_;
  std::string path_;
};

// The settings portal's appearance part (org.freedesktop.portal.Settings on
// org.freedesktop.portal.Desktop): its color-scheme, read and announced as the real one does.
class StandInPortal {
 public:
  StandInPortal(TestBus& bus, std::uint32_t color_scheme)
      : bus_(bus),
        scheme_(color_scheme),
        object_(
            bus, "/org/freedesktop/portal/desktop", kIntrospection,
            [this](const std::string&, const std::string& method, GVariant* arguments) -> GVariant* {
              if (method == "ReadAll") {
                GVariantBuilder keys;
                g_variant_builder_init(&keys, G_VARIANT_TYPE("a{sv}"));
                g_variant_builder_add(&keys, "{sv}", "color-scheme", g_variant_new_uint32(scheme_));
                GVariantBuilder spaces;
                g_variant_builder_init(&spaces, G_VARIANT_TYPE("a{sa{sv}}"));
                g_variant_builder_add(&spaces, "{sa{sv}}", "org.freedesktop.appearance", &keys);
                return g_variant_new("(a{sa{sv}})", &spaces);
              }
              const gchar* space = nullptr;
              const gchar* key = nullptr;
              g_variant_get(arguments, "(&s&s)", &space, &key);
              GVariant* value = g_variant_new_uint32(scheme_);
              if (method == "Read") value = g_variant_new_variant(value);  // the old form wraps it twice
              return g_variant_new("(v)", value);
            },
            [](const std::string&) -> GVariant* { return g_variant_new_uint32(2); }) {
    owned_ = object_.registered() && bus.own_name("org.freedesktop.portal.Desktop");
  }
  ~StandInPortal() {
    if (owned_) bus_.release_name("org.freedesktop.portal.Desktop");
  }

  bool started() const { return owned_; }

  // The desktop's setting changes: 0 no preference, 1 dark, 2 light.
  void set_color_scheme(std::uint32_t scheme) {
    {
      std::lock_guard held(bus_.lock());
      scheme_ = scheme;
    }
    bus_.emit(
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)));
  }

 private:
  static constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

  TestBus& bus_;
  std::uint32_t scheme_;
  StandInObject object_;
  bool owned_ = false;
};

}  // namespace orvanta::shell::testing
