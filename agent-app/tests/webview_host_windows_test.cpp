// The web view host against the stand-in WebView2 runtime, which plays the page from a script and
// logs what the program did: two views in windows of the test's own, the main window's page with
// the bridge over a real Agent and the pointer ring's transparent page without it, on one UI
// loop. The log then shows the page files served, navigations held to the app's origin, new
// windows refused, and the bridge's answers: to the app page's calls only.
#include "base/async.hpp"
// After the runtime's headers, which bring Winsock 2 before windows.h would bring the older one:
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "agent/tests/agent_test_support.hpp"
#include "app_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "bridge_message.hpp"
#include "command_arguments.hpp"
#include "embedded_files.hpp"
#include "page_files.hpp"
#include "platform/host_fs.hpp"
#include "testing/temp_dir.hpp"
#include "tests/scoped_variable_windows.hpp"
#include "tests/test_window_windows.hpp"
#include "tray_windows.hpp"  // the App holds the tray
#include "ui_loop_windows.hpp"
#include "ui_thread.hpp"
#include "webview_host_windows.hpp"
#include "webview_text_windows.hpp"

namespace orvanta::shell {

namespace {

// The main window's appearance, which the bridge's set_theme sets: here, only recorded.
std::vector<Theme> themes_set;
Status<> record_theme(Theme theme) {
  themes_set.push_back(theme);
  return done;
}

using namespace std::chrono_literals;
using json::Json;
using testing::ScopedVariable;

const std::string kOrigin = "https://app.orvanta.invalid";

std::wstring windows_path(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return wide_from_utf8(path);
}

// A text as the stand-in logs it: its backslashes doubled.
std::string logged(const std::string& text) {
  std::string field;
  for (const char c : text) {
    field += c;
    if (c == '\\') field += c;
  }
  return field;
}

std::vector<std::string> log_lines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.starts_with(start)) found.push_back(line);
  }
  return found;
}

// A plain window of the test's own, for a view to fill.
HWND make_parent_window() {
  static const wchar_t kClass[] = L"OrvantaWebViewTestParent";
  WNDCLASSW kind{};
  kind.lpfnWndProc = ::DefWindowProcW;
  kind.hInstance = ::GetModuleHandleW(nullptr);
  kind.lpszClassName = kClass;
  ::RegisterClassW(&kind);
  return ::CreateWindowExW(0, kClass, L"Orvanta web view test", WS_OVERLAPPEDWINDOW, 40, 40, 420, 320,
                           nullptr, nullptr, kind.hInstance, nullptr);
}

class WebViewHostTest : public ::testing::Test {
 protected:
  // Before any window of this thread: a desktop of the test's own, whatever other Wine programs
  // of the prefix show.
  static void SetUpTestSuite() { ASSERT_TRUE(testing::join_test_desktop()) << ::GetLastError(); }

  WebViewHostTest() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    app.state_dir = agents.state_dir().str();
    app.agent = agents.make_agent();
    ShellActions actions;
    actions.autostart_enabled = [] { return false; };
    app.commands = std::make_unique<WindowCommands>(app.agent, std::move(actions));
  }
  ~WebViewHostTest() override { ::CoUninitialize(); }

  orvanta::testing::AgentHarness agents;
  orvanta::testing::TempDir files;
  App app;
};

TEST(WebViewFailureText, NamesWebView2TheSystemsTextAndTheHresult) {
  const std::string text = webview_failure_text("WebView2 could not make the web view", E_ACCESSDENIED);
  EXPECT_TRUE(text.starts_with("WebView2 could not make the web view: ")) << text;
  EXPECT_TRUE(text.ends_with(" (HRESULT 0x80070005)")) << text;
  EXPECT_EQ(text.find("os error"), std::string::npos) << text;
  EXPECT_GT(text.size(), std::string("WebView2 could not make the web view:  (HRESULT 0x80070005)").size())
      << text;
}

// Runs before any environment exists in this process: the process keeps its one environment.
TEST_F(WebViewHostTest, WithNoRuntimeInstalledStartSaysSo) {
  ScopedVariable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", windows_path(files.str()));
  HWND parent = make_parent_window();
  ASSERT_NE(parent, nullptr);
  bool failed = false;
  Result<std::unique_ptr<WebViewHost>> host = WebViewHost::start(
      app, parent, {"index.html", true, false, record_theme}, [&](std::string) { failed = true; });
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error(), "The Microsoft Edge WebView2 Runtime is not installed.");
  EXPECT_FALSE(failed);
  ::DestroyWindow(parent);
}

TEST_F(WebViewHostTest, ServesThePageHoldsItToTheAppsOriginAndAnswersItsBridge) {
  const std::string log = files.at("stand-in.log");
  const std::string script =
      files.write("stand-in-script.txt", R"(post 1 {"key":"$KEY","command":"status","args":{},"id":1}
post 1 {"key":"$KEY","command":"Status","args":{},"id":2}
post 1 {"command":"status","args":{},"id":3}
post-from 1 https://example.com/ {"key":"$KEY","command":"status","args":{},"id":4}
post-from 1 https://app.orvanta.invalid.example.com/ {"key":"$KEY","command":"status","args":{},"id":5}
post 1 {"key":"$KEY","command":"set_theme","args":{"theme":"dark"},"id":6}
post 1 {"key":"$KEY","command":"set_theme","args":{"theme":7},"id":7}
post 1 {"key":"$KEY","command":"allow","args":{},"id":8}
wait-replies 1 6 10000
navigate-page 1 https://example.com/
navigate-page 1 orvanta://app/index.html
new-window 1 https://example.com/popup
request 1 https://app.orvanta.invalid/missing.js
request 1 https://app.orvanta.invalid/tray_icon.png
request 2 https://app.orvanta.invalid/pointer.js?v=1
sleep 300
end
)");
  ScopedVariable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", windows_path(WEBVIEW2_STAND_IN_FOLDER));
  ScopedVariable script_variable(L"ORVANTA_WEBVIEW_STAND_IN_SCRIPT", windows_path(script));
  ScopedVariable log_variable(L"ORVANTA_WEBVIEW_STAND_IN_LOG", windows_path(log));

  HWND main_parent = make_parent_window();
  HWND ring_parent = make_parent_window();
  ASSERT_NE(main_parent, nullptr);
  ASSERT_NE(ring_parent, nullptr);
  std::vector<std::string> failures;
  const auto failed = [&](std::string error) {
    failures.push_back(std::move(error));
    stop_ui_loop();
  };
  Result<std::unique_ptr<WebViewHost>> main_view =
      WebViewHost::start(app, main_parent, {"index.html", true, false, record_theme}, failed);
  ASSERT_TRUE(main_view) << main_view.error();
  Result<std::unique_ptr<WebViewHost>> ring_view =
      WebViewHost::start(app, ring_parent, {"pointer.html", false, true, {}}, failed);
  ASSERT_TRUE(ring_view) << ring_view.error();

  // The loop runs until the stand-in has played its script, or for 30 s at most. Once the main
  // view has loaded, its window is resized and hidden and shown again, and a script is run in it.
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    bool worked = false;
    while (!stop && std::chrono::steady_clock::now() < deadline) {
      const std::vector<std::string> lines = log_lines(log);
      if (has_line(lines, "end")) break;
      if (!worked && has_line(lines, "loaded 1 " + kOrigin + "/index.html")) {
        worked = true;
        post_to_ui([&] {
          ::SetWindowPos(main_parent, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
          (*main_view)->fit();
          (*main_view)->set_visible(false);
          (*main_view)->set_visible(true);
          (*main_view)->run_script("document.title");
        });
      }
      std::this_thread::sleep_for(20ms);
    }
    stop_ui_loop();
  });
  ASSERT_TRUE(run_ui_loop());
  stop = true;
  watcher.join();
  RECT client{};
  ::GetClientRect(main_parent, &client);
  RECT first{};
  ::GetClientRect(ring_parent, &first);  // as the main window's was before it was resized
  main_view->reset();
  ring_view->reset();
  ::DestroyWindow(main_parent);
  ::DestroyWindow(ring_parent);

  EXPECT_TRUE(failures.empty()) << failures.front();
  const std::vector<std::string> lines = log_lines(log);
  ASSERT_TRUE(has_line(lines, "end")) << "the stand-in did not finish its script";
  EXPECT_TRUE(lines_starting(lines, "timeout").empty());

  // One environment for both views, in the state folder's web view folder.
  EXPECT_EQ(lines_starting(lines, "environment "),
            std::vector<std::string>{"environment " + logged(platform::join_path(app.state_dir, "webview"))});

  // Each view: its settings, its filter, its page; the bridge and web messages on view 1 only; a
  // transparent background on view 2 only.
  const std::string bounds = " 0 0 " + std::to_string(first.right) + " " + std::to_string(first.bottom);
  for (const auto& [view, page, bridge] :
       {std::tuple{"1", "index.html", true}, {"2", "pointer.html", false}}) {
    const std::string n = view;
    SCOPED_TRACE("view " + n);
    for (const char* setting : {"AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsStatusBarEnabled",
                                "AreHostObjectsAllowed", "IsZoomControlEnabled"}) {
      EXPECT_TRUE(has_line(lines, "setting " + n + " " + setting + " 0")) << setting;
    }
    EXPECT_TRUE(has_line(lines, "setting " + n + " IsWebMessageEnabled " + (bridge ? "1" : "0")));
    EXPECT_TRUE(has_line(lines, "bounds " + n + bounds));
    EXPECT_TRUE(has_line(lines, "visible " + n + " 1"));
    EXPECT_TRUE(has_line(lines, "filter " + n + " " + kOrigin + "/* 0"));
    EXPECT_EQ(lines_starting(lines, "script " + n + " ").size(), bridge ? 1u : 0u);
    EXPECT_TRUE(has_line(lines, "navigate " + n + " " + kOrigin + "/" + page));
    EXPECT_TRUE(has_line(lines, "loaded " + n + " " + kOrigin + "/" + page));
    EXPECT_EQ(lines_starting(lines, "background " + n + " "),
              bridge ? std::vector<std::string>{} : std::vector<std::string>{"background 2 0 0 0 0"});
  }
  // The main view followed its window, its visibility and ran the script.
  const std::vector<std::string> after_load = {
      "bounds 1 0 0 " + std::to_string(client.right) + " " + std::to_string(client.bottom), "visible 1 0",
      "visible 1 1", "execute 1 document.title"};
  auto at = std::find(lines.begin(), lines.end(), "loaded 1 " + kOrigin + "/index.html");
  for (const std::string& line : after_load) {
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << line;
  }

  const std::vector<std::string> scripts = lines_starting(lines, "script 1 ");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("window.chrome.webview"), std::string::npos);
  EXPECT_NE(scripts[0].find("const key = '"), std::string::npos);

  // The page files, each served with its type and the page's policy; anything else not found.
  struct Served {
    std::string view;
    std::string uri;
    std::string file;  // "": 404
  };
  const std::vector<Served> served = {
      {"1", kOrigin + "/index.html", "index.html"},
      {"1", kOrigin + "/style.css", "style.css"},
      {"1", kOrigin + "/theme.js", "theme.js"},
      {"1", kOrigin + "/app.js", "app.js"},
      {"2", kOrigin + "/pointer.html", "pointer.html"},
      {"2", kOrigin + "/pointer.css", "pointer.css"},
      {"2", kOrigin + "/pointer.js", "pointer.js"},
      {"2", kOrigin + "/pointer.js?v=1", "pointer.js"},
      {"1", kOrigin + "/missing.js", ""},
      {"1", kOrigin + "/tray_icon.png", ""},
  };
  for (const Served& s : served) {
    std::string expected = "resource " + s.view + " " + s.uri + " ";
    if (s.file.empty()) {
      expected += "404 0 ";
    } else {
      const EmbeddedFile* file = find_embedded_file(s.file);
      ASSERT_NE(file, nullptr) << s.file;
      expected += "200 " + std::to_string(file->bytes.size()) +
                  " Content-Type: " + std::string(media_type(s.file)) +
                  "\\r\\nContent-Security-Policy: " + kPageContentPolicy;
    }
    EXPECT_TRUE(has_line(lines, expected)) << expected;
  }

  // Navigation elsewhere is cancelled; a new window is handled without opening one.
  EXPECT_TRUE(has_line(lines, "navigation 1 https://example.com/ cancelled"));
  EXPECT_TRUE(has_line(lines, "navigation 1 orvanta://app/index.html cancelled"));
  EXPECT_TRUE(has_line(lines, "new-window 1 https://example.com/popup handled"));
  EXPECT_TRUE(lines_starting(lines, "new-window 1 https://example.com/popup unhandled").empty());

  // The bridge: one answer per call of the app page, by id; the other origins' calls get none.
  std::vector<Json> replies;
  for (const std::string& line : lines_starting(lines, "reply 1 ")) {
    Result<Json> reply = json::parse(line.substr(8));
    ASSERT_TRUE(reply) << line;
    replies.push_back(*reply);
  }
  const auto reply_to = [&](int id) -> std::optional<Json> {
    for (const Json& reply : replies) {
      if (reply.value("id", Json()) == id) return reply;
    }
    return std::nullopt;
  };
  EXPECT_EQ(replies.size(), 6u);
  EXPECT_TRUE(lines_starting(lines, "reply 2 ").empty());
  EXPECT_TRUE(lines_starting(lines, "reply-string ").empty());
  for (const int foreign : {4, 5}) EXPECT_FALSE(reply_to(foreign)) << foreign;

  const std::optional<Json> status = reply_to(1);
  ASSERT_TRUE(status);
  ASSERT_TRUE(status->contains("value")) << status->dump();
  std::vector<std::string> keys;
  for (const auto& [key, value] : (*status)["value"].items()) keys.push_back(key);
  std::vector<std::string> status_keys;
  const CommandAnswer direct = app.commands->status();
  ASSERT_TRUE(direct);
  for (const auto& [key, value] : direct->items()) status_keys.push_back(key);
  EXPECT_EQ(keys, status_keys);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), "autostart");
  EXPECT_EQ((*status)["value"]["autostart"], false);

  struct Answer {
    int id;
    Json reply;
  };
  const std::vector<Answer> answers = {
      {2, Json{{"id", 2}, {"error", unknown_command_text("Status")}}},
      {3, Json{{"id", 3}, {"error", std::string(kForeignCallerText)}}},
      {6, Json{{"id", 6}, {"value", nullptr}}},
      {7, Json{{"id", 7}, {"error", theme_argument(Json{{"theme", 7}}).error()}}},
      {8, Json{{"id", 8}, {"error", text_argument(Json::object(), "name", "allow").error()}}},
  };
  for (const Answer& a : answers) {
    const std::optional<Json> reply = reply_to(a.id);
    ASSERT_TRUE(reply) << a.id;
    EXPECT_EQ(*reply, a.reply);
  }
  EXPECT_EQ(themes_set, std::vector<Theme>{Theme::Dark});
}

}  // namespace
}  // namespace orvanta::shell
