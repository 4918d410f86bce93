#include <memory>
#include <string>
#include <utility>

#include "app.hpp"
#include "app_origin.hpp"
#include "base/digest.hpp"
#include "bridge.hpp"
#include "bridge_dispatch.hpp"
#include "bridge_message.hpp"
#include "main_window.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

namespace {

// What the handler needs for every message; lives as long as the program.
struct Bridge {
  App* app = nullptr;
  std::string key;  // this run's secret, known to the app page's bridge script alone
};

// One call waiting for its answer: the reply and the context to build the answer value in.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

// Answers the call, on the UI thread: the value as JSON text, which the bridge script parses,
// or the refusal text.
void answer(PendingReply& pending, const CommandAnswer& outcome) {
  if (!outcome) {
    webkit_script_message_reply_return_error_message(pending.reply, outcome.error().c_str());
    return;
  }
  const std::string text = json::compact(*outcome);
  JSCValue* value = jsc_value_new_string(pending.context, text.c_str());
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  Bridge& bridge = *static_cast<Bridge*>(data);
  App& app = *bridge.app;
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));

  const char* page = app.view == nullptr ? nullptr : webkit_web_view_get_uri(app.view);
  if (page == nullptr || !is_app_uri(page)) {
    answer(*pending, fail(std::string(kForeignCallerText)));
    return TRUE;
  }
  std::string text;
  if (jsc_value_is_string(message)) {
    char* chars = jsc_value_to_string(message);
    text = chars;
    g_free(chars);
  }
  dispatch_bridge_message(
      *app.commands, app.agent->executor, text, bridge.key,
      [&app](Theme theme) { return set_window_theme(app, theme); },
      [pending = std::move(pending)](const CommandAnswer& outcome) { answer(*pending, outcome); });
  return TRUE;
}

}  // namespace

WebKitUserContentManager* make_bridge(App& app) {
  auto* bridge = new Bridge{&app, random_hex_id()};  // lives as long as the program
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string handler(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
  g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_message), bridge);

  const std::string pattern(kAppPagePattern);
  const char* const allow[] = {pattern.c_str(), nullptr};
  const std::string script = bridge_script(bridge->key);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
  return manager;
}

}  // namespace orvanta::shell
