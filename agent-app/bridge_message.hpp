// The page's side of the command bridge and the messages it sends. A script that the window adds
// to the app's own top frame, before the page's scripts run, defines `window.orvanta.invoke
// (command, args)`: it posts {"key", "command", "args"} as JSON text to the web view and gives a
// Promise of the answer's value, or of the refusal text (a string). The key is this run's secret,
// known only to that script, so messages from any other frame or origin are refused.
//
// Two web views carry the messages. WebKit's message handler with reply answers each message
// itself, with the answer's JSON text. A web view with a plain message channel (WebView2's
// postMessage) answers by a message back: the call then also carries an "id", and its answer is
// the message {"id", "value"} (the answer's JSON value) or {"id", "error"} (the refusal text).
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace orvanta::shell {

// The name of the web view's message handler.
inline constexpr std::string_view kBridgeHandlerName = "orvanta";

inline constexpr std::string_view kForeignCallerText = "Only Orvanta Agent's own page may use its commands.";
inline constexpr std::string_view kUnreadableCallText = "Orvanta Agent could not read that call.";

struct BridgeCall {
  std::string command;
  json::Json args;  // as sent; missing or null arguments become {}
};

// The script that defines `window.orvanta` with this run's key, over WebKit's message handler.
std::string bridge_script(std::string_view key);

// The same over the web view's message channel (`window.chrome.webview`).
std::string web_message_bridge_script(std::string_view key);
// The same for a page at scheme://host, as another system's program serves it (the page tests run
// the Windows program's script in a browser on Linux).
std::string web_message_bridge_script(std::string_view key, std::string_view scheme, std::string_view host);

// Reads one message. A message that is not the bridge's JSON object is refused with
// kUnreadableCallText; one without this run's key with kForeignCallerText.
Result<BridgeCall> read_bridge_message(std::string_view text, std::string_view key);

// The "id" of a message over the message channel: the number sent, or null when there is none.
json::Json read_bridge_message_id(std::string_view text);

// The message that answers the call of that id: {"id", "value"} or {"id", "error"}, as JSON text.
std::string web_message_answer(const json::Json& id, const Result<json::Json>& answer);

}  // namespace orvanta::shell
