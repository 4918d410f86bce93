#include "bridge_message.hpp"

#include "app_origin.hpp"

namespace orvanta::shell {

namespace {

// Arguments of a call nest this deep at most; the page sends flat objects.
constexpr int kMaxCallDepth = 8;

// The start of both scripts: they act only in the app's own page (scheme://host), in its top
// frame, and word a failure as its text.
std::string script_start(std::string_view scheme, std::string_view host) {
  std::string script = R"JS((function () {
  'use strict';
  if (window.top !== window || window.location.protocol !== ')JS";
  script += scheme;
  script += R"JS(:' || window.location.host !== ')JS";
  script += host;
  script += R"JS(') return;
  const refusalText = (error) => {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  };
)JS";
  return script;
}

// The end of both scripts, after `post(call)`, which sends the call as JSON text and gives a
// Promise of the answer's value or of the refusal text. The object is frozen and fixed on window,
// so the page's own scripts cannot replace what `invoke` posts to.
std::string script_end(std::string_view key) {
  std::string script = R"JS(  const key = ')JS";
  script += key;
  script += R"JS(';
  function invoke(command, args) {
    try {
      return post({ key: key, command: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(refusalText(error));
    }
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

}  // namespace

std::string bridge_script(std::string_view key) {
  // The handler is taken before any page script runs; its reply is the answer's JSON text.
  std::string script = script_start(kAppScheme, kAppHost);
  script += R"JS(  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[')JS";
  script += kBridgeHandlerName;
  script += R"JS('];
  if (!handler) return;
  const send = handler.postMessage.bind(handler);
)JS";
  script += R"JS(  const post = (call) =>
    send(JSON.stringify(call)).then((answer) => JSON.parse(answer), (error) => Promise.reject(refusalText(error)));
)JS";
  script += script_end(key);
  return script;
}

std::string web_message_bridge_script(std::string_view key) {
  return web_message_bridge_script(key, kAppScheme, kAppHost);
}

std::string web_message_bridge_script(std::string_view key, std::string_view scheme, std::string_view host) {
  // The web view's message channel is taken before any page script runs. Each call gets an id;
  // its answer comes back as a message {"id", "value"} or {"id", "error"}, and a message with an
  // id that no call waits for is dropped.
  std::string script = script_start(scheme, host);
  script += R"JS(  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const send = webview.postMessage.bind(webview);
  const waiting = new Map();
  let lastId = 0;
  webview.addEventListener('message', (event) => {
    const answer = event.data;
    if (answer === null || typeof answer !== 'object' || !waiting.has(answer.id)) return;
    const call = waiting.get(answer.id);
    waiting.delete(answer.id);
    if (Object.prototype.hasOwnProperty.call(answer, 'error')) call.reject(refusalText(answer.error));
    else call.resolve(answer.value);
  });
)JS";
  script += R"JS(  const post = (call) => {
    lastId += 1;
    const id = lastId;
    const message = JSON.stringify(Object.assign(call, { id: id }));
    const answer = new Promise((resolve, reject) => waiting.set(id, { resolve: resolve, reject: reject }));
    try {
      send(message);
    } catch (error) {
      waiting.delete(id);
      throw error;
    }
    return answer;
  };
)JS";
  script += script_end(key);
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

json::Json read_bridge_message_id(std::string_view text) {
  Result<json::Json> message = json::parse(text, kMaxCallDepth);
  if (!message || !message->is_object()) return nullptr;
  const auto id = message->find("id");
  if (id == message->end() || !id->is_number()) return nullptr;
  return *id;
}

std::string web_message_answer(const json::Json& id, const Result<json::Json>& answer) {
  json::Json message{{"id", id}};
  if (answer) {
    message["value"] = *answer;
  } else {
    message["error"] = answer.error();
  }
  return json::compact(message);
}

}  // namespace orvanta::shell
