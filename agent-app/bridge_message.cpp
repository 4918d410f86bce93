#include "bridge_message.hpp"

#include "app_origin.hpp"

namespace orvanta::shell {

namespace {

// Arguments of a call nest this deep at most; the page sends flat objects.
constexpr int kMaxCallDepth = 8;

}  // namespace

std::string bridge_script(std::string_view key) {
  // The handler is taken before any page script runs, and the object is frozen and fixed on
  // window, so the page's own scripts cannot replace what `invoke` posts to.
  std::string script = R"JS((function () {
  'use strict';
  if (window.top !== window || window.location.protocol !== ')JS";
  script += kAppScheme;
  script += R"JS(:' || window.location.host !== ')JS";
  script += kAppHost;
  script += R"JS(') return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[')JS";
  script += kBridgeHandlerName;
  script += R"JS('];
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const key = ')JS";
  script += key;
  script += R"JS(';
  const refusalText = (error) => {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  };
  function invoke(command, args) {
    let message;
    try {
      message = JSON.stringify({ key: key, command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(refusalText(error));
    }
    return post(message).then((answer) => JSON.parse(answer), (error) => Promise.reject(refusalText(error)));
  }
  Object.defineProperty(window, 'orvanta', {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
  return script;
}

Result<BridgeCall> read_bridge_message(std::string_view text, std::string_view key) {
  Result<json::Json> message = json::parse(text, kMaxCallDepth);
  if (!message || !message->is_object()) return fail(std::string(kUnreadableCallText));
  const auto sent_key = message->find("key");
  if (sent_key == message->end() || !sent_key->is_string() || key.empty() ||
      sent_key->get<std::string>() != key) {
    return fail(std::string(kForeignCallerText));
  }
  const auto command = message->find("command");
  if (command == message->end() || !command->is_string()) return fail(std::string(kUnreadableCallText));
  BridgeCall call{command->get<std::string>(), json::Json::object()};
  if (const auto args = message->find("args"); args != message->end() && !args->is_null()) {
    call.args = std::move(*args);
  }
  return call;
}

}  // namespace orvanta::shell
