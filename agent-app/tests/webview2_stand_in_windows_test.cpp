// The stand-in WebView2 runtime, loaded from its folder as the program loads a runtime: a view
// in a window of the test's own loads a page served by the test's handler (the page's files
// requested in order), and the script plays the page: a bridge message with the key of the
// view's script, replies counted, a message from another origin, a navigation the handler
// cancels, resource requests, new windows. The log holds each step, in order, in its exact form;
// completed handlers run from the message loop, never inside the call that asked. On the screen a
// view is a child window of its parent: nothing where it is transparent, its background colour
// where that is opaque, red all over with the pointer ring's page.
#include <windows.h>

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "com_windows.hpp"
#include "testing/temp_dir.hpp"
#include "tests/scoped_variable_windows.hpp"
#include "tests/test_window_windows.hpp"
#include "webview2_windows.hpp"

namespace orvanta::shell {
namespace {

namespace wv = webview2;
using namespace std::chrono_literals;

// One name of each sort for page_files: app.js and style.css are relative and get requested, in
// that order, while the fragment, the name with a scheme and the one from the root are left out.
constexpr char kPage[] =
    "<html><head><script src=\"app.js\"></script><link href=\"style.css\" rel=\"stylesheet\"></head>"
    "<body><a href=\"#top\">top</a><img src=\"https://cdn.example/logo.png\"><img "
    "src=\"/root.png\"></body></html>";
// The line break between the headers must show up escaped in the log, or the entry would spread
// over two lines.
constexpr char kPageHeaders[] = "Content-Type: text/html\r\nCache-Control: no-store";

// The first wait is for 2 replies because answer_message replies twice to the ping. The post from
// elsewhere gets none, so the later wait for a third can't be met and ends in a timeout line after
// 100 ms. The jump line is no known command and is there to be logged as such. The last post shows
// that the page still runs, at its old URI, after the cancelled navigation.
constexpr char kScript[] = R"(# the page's side
post 1 {"key":"$KEY","command":"ping"}
wait-replies 1 2 5000
post-from 1 https://elsewhere.example/ {"key":"$KEY"}
navigate-page 1 https://elsewhere.example/away.html

request 1 https://app.example/picture.png
request 1 https://cdn.example/logo.png
new-window 1 https://app.example/help.html
new-window 1 https://elsewhere.example/
wait-replies 1 3 100
sleep 20
jump 1 https://app.example/
post 1 after
end
)";

// Takes over a string a COM getter allocated: copies it as UTF-8 and frees it, so the caller must
// not use the pointer again. Null gives an empty string.
std::string text_of(LPWSTR text) {
  std::string utf8 = text == nullptr ? std::string() : utf8_from_wide(text);
  ::CoTaskMemFree(text);
  return utf8;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The default handling erases the window with its class brush, which is what puts kParentColour on
// the screen.
LRESULT CALLBACK plain_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Counts descendants at any depth. The comma expression returns TRUE after each count, as FALSE
// would stop the enumeration at the first window.
int child_windows(HWND parent) {
  int count = 0;
  ::EnumChildWindows(
      parent, [](HWND, LPARAM found) { return ++*reinterpret_cast<int*>(found), TRUE; },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// One run of the page, shared by the cases: the runtime reads its script once per process.
struct PageRun {
  // Empty when the run got to its end. The cases assert this first, as the other fields may be
  // unset otherwise.
  std::string failure;
  std::vector<std::string> log;
  bool completed_inside_a_call = false;
  int completions = 0;
  std::vector<std::string> navigations;  // "<uri> <1 when the page started it>"
  // The -1 means not counted, so a run that stopped early can't pass for one with no child
  // windows.
  int children_before_close = -1;
  int children_after_close = -1;
  // The colours at the middle of the views: the transparent first one, then a second one, opaque
  // blue, before and after it shows the pointer ring's page.
  COLORREF transparent_view = 0;
  COLORREF opaque_view = 0;
  COLORREF ring_page = 0;
};

// Differs from black, the colours' initial value, and from the blue and red of the second view, so
// a match can only come from the parent showing through.
constexpr COLORREF kParentColour = RGB(0, 128, 0);

// Runs the thread's message loop until `done` or `timeout`.
template <typename Done>
void pump_until(Done done, std::chrono::milliseconds timeout) {
  // The condition is tested before the first wait, so one that already holds returns at once. On a
  // timeout nothing is reported: the caller has to look at the result itself.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    // Empties the queue before the condition is tested again. The wait above ends after 20 ms even
    // without a message, as a pixel or a line in the log file can change without one.
    for (MSG message; ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

// The screen's colour at the middle of the window's client area, once it is `expected` (the X
// server draws a little later) or after a while.
COLORREF colour_in(HWND window, COLORREF expected) {
  // Keeps the last colour read, so after a timeout the failed comparison shows what was really on
  // the screen.
  COLORREF colour = CLR_INVALID;
  pump_until(
      [&] {
        RECT area{};
        ::GetClientRect(window, &area);
        // A client area starts at 0,0, so half its size is its middle; ClientToScreen then moves
        // that point to where the screen's device context expects it. The window at 50,50 of 400
        // by 300 is read at 250,200.
        POINT middle{(area.right - area.left) / 2, (area.bottom - area.top) / 2};
        ::ClientToScreen(window, &middle);
        const HDC screen = ::GetDC(nullptr);
        colour = ::GetPixel(screen, middle.x, middle.y);
        ::ReleaseDC(nullptr, screen);
        return colour == expected;
      },
      3s);
  return colour;
}

HWND make_window(int x, int y) {
  // A static, so the class is registered on the first call only; registering the same name again
  // would fail.
  static const ATOM window_class = [] {
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = plain_window;
    description.hInstance = ::GetModuleHandleW(nullptr);
    description.hbrBackground = ::CreateSolidBrush(kParentColour);
    description.lpszClassName = L"StandInRuntimeTest";
    return ::RegisterClassExW(&description);
  }();
  // A popup without a frame has a client area of the full 400 by 300, the same as the bounds given
  // to the views. The callers place the windows at x 50 and x 500, so the first ends at 450 and
  // doesn't cover the second.
  return ::CreateWindowExW(0, MAKEINTATOM(window_class), L"", WS_POPUP | WS_VISIBLE, x, y, 400, 300, nullptr,
                           nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// Looks for a whole line, so a message or URI with the word in it doesn't count.
bool ended(const std::vector<std::string>& log) {
  return std::find(log.begin(), log.end(), "end") != log.end();
}

// Works for anything with a get_Uri: the event args as well as the resource request.
template <typename Args>
std::string uri_of(Args* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  return text_of(uri);
}

// rfind from position 0 only tests the start of the text. The slash at the end of the prefix keeps
// out hosts whose names merely begin the same way.
bool on_app(const std::string& uri) { return uri.rfind("https://app.example/", 0) == 0; }

// The order matters: the variables are set before the library loads, the handlers are in place
// before the first navigation, and the log is read before the temporary folder goes. Each early
// return uses a comma expression to set the failure and hand back the run so far.
PageRun play() {
  PageRun run;
  orvanta::testing::TempDir folder;
  const std::string log = folder.at("log.txt");
  testing::ScopedVariable script_variable(L"ORVANTA_WEBVIEW_STAND_IN_SCRIPT",
                                          wide_from_utf8(folder.write("page.txt", kScript)));
  testing::ScopedVariable log_variable(L"ORVANTA_WEBVIEW_STAND_IN_LOG", wide_from_utf8(log));

  const HMODULE module = ::LoadLibraryW(
      wide_from_utf8(WEBVIEW2_STAND_IN_FOLDER "/EBWebView/x64/EmbeddedBrowserWebView.dll").c_str());
  if (module == nullptr) return run.failure = "the library did not load", run;
  const auto create = reinterpret_cast<wv::CreateWebViewEnvironmentWithOptionsInternal>(
      reinterpret_cast<void*>(::GetProcAddress(module, wv::kCreateEnvironmentExport)));
  const auto can_unload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void*>(::GetProcAddress(module, "DllCanUnloadNow")));
  if (create == nullptr || can_unload == nullptr) return run.failure = "an export is missing", run;
  // S_FALSE is the answer of a library that must stay loaded; the module is accordingly not freed
  // here.
  if (can_unload() != S_FALSE) return run.failure = "the library may be unloaded", run;

  // Comes before the first window, as Windows creates a window on the desktop its thread belongs
  // to at that moment.
  if (!testing::join_test_desktop()) return run.failure = "no desktop of the test's own", run;
  const HWND window = make_window(50, 50);
  if (window == nullptr) return run.failure = "no window", run;

  // True just while a call that was given a completion handler is running. A handler that finds it
  // true was run inside that call instead of from the message loop.
  bool in_call = false;
  const auto completed = [&] {
    // Or-ed in, so one early completion is remembered whatever the later ones do.
    run.completed_inside_a_call |= in_call;
    ++run.completions;
  };
  ComRef<wv::ICoreWebView2Environment> environment;
  ComRef<wv::ICoreWebView2Controller> controller;
  ComRef<wv::ICoreWebView2> view;
  // Shared by the four registrations, each of which may overwrite it; that does no harm, as no
  // handler is removed by its token.
  wv::EventRegistrationToken token{};

  // Serves two files and leaves the response unset for others, which is how style.css and
  // picture.png come to be logged as none.
  const auto serve = [&](wv::ICoreWebView2*, wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<wv::ICoreWebView2WebResourceRequest> request;
    args->get_Request(request.put());
    const std::string asked = uri_of(request.get());
    const auto answer = [&](std::string_view body, const char* headers) {
      IStream* stream =
          ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
      ComRef<wv::ICoreWebView2WebResourceResponse> response;
      environment->CreateWebResourceResponse(stream, 200, L"OK", wide_from_utf8(headers).c_str(),
                                             response.put());
      // Gives up the reference SHCreateMemStream returned; the bytes were copied into the stream
      // when it was made.
      stream->Release();
      args->put_Response(response.get());
    };
    if (asked == "https://app.example/index.html") answer(kPage, kPageHeaders);
    // The body is 10 bytes long, the size the log is expected to show.
    if (asked == "https://app.example/app.js") answer("let a = 1;", "Content-Type: text/javascript");
  };
  const auto guard = [&](wv::ICoreWebView2*, wv::ICoreWebView2NavigationStartingEventArgs* args) {
    const std::string target = uri_of(args);
    BOOL user = FALSE;
    args->get_IsUserInitiated(&user);
    // Recorded before the decision, so the cancelled navigation is in the list too.
    run.navigations.push_back(target + (user ? " 1" : " 0"));
    if (!on_app(target)) args->put_Cancel(TRUE);
  };
  // Answers each message from the page's own origin twice: as JSON and as text.
  const auto answer_message = [&](wv::ICoreWebView2* sender,
                                  wv::ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    args->get_Source(&source);
    // Compares the whole URI, so the message from elsewhere gets no reply and doesn't add to the
    // count the script waits for.
    if (text_of(source) != "https://app.example/index.html") return;
    LPWSTR json = nullptr;
    args->get_WebMessageAsJson(&json);
    LPWSTR text = nullptr;
    args->TryGetWebMessageAsString(&text);
    // Each of these counts as a reply, so one message gives two. The strings are freed only after
    // both posts have used them.
    sender->PostWebMessageAsJson(json);
    sender->PostWebMessageAsString(text);
    ::CoTaskMemFree(json);
    ::CoTaskMemFree(text);
  };
  const auto open_window = [&](wv::ICoreWebView2*, wv::ICoreWebView2NewWindowRequestedEventArgs* args) {
    if (on_app(uri_of(args))) args->put_Handled(TRUE);
  };

  const auto on_controller = [&](HRESULT result, wv::ICoreWebView2Controller* made) {
    completed();
    if (FAILED(result) || made == nullptr) return run.failure = "no controller", E_FAIL;
    controller = ComRef(made);
    const ComRef<wv::ICoreWebView2Controller2> controller2 = controller.query<wv::ICoreWebView2Controller2>();
    if (!controller2) return run.failure = "no ICoreWebView2Controller2", E_FAIL;
    // Covers the parent's whole client area, so the pixel colour_in reads lies inside the view.
    controller->put_Bounds(RECT{0, 0, 400, 300});
    // The first number is the alpha: at 0 the white doesn't show and the parent's colour does.
    controller2->put_DefaultBackgroundColor(wv::COREWEBVIEW2_COLOR{0, 255, 255, 255});
    controller->get_CoreWebView2(view.put());
    ComRef<wv::ICoreWebView2Settings> settings;
    view->get_Settings(settings.put());
    settings->put_IsStatusBarEnabled(FALSE);
    // Without a filter the requests would not reach serve. This one takes kinds of all sorts but
    // only the app's host, so logo.png from the other host is logged as unfiltered.
    view->AddWebResourceRequestedFilter(L"https://app.example/*", wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    // The temporary reference from make_handler lasts until the end of this statement; by COM's
    // rules the callee takes its own to keep the handler longer.
    view->add_WebResourceRequested(
        make_handler<wv::ICoreWebView2WebResourceRequestedEventHandler>(serve).get(), &token);
    view->add_NavigationStarting(make_handler<wv::ICoreWebView2NavigationStartingEventHandler>(guard).get(),
                                 &token);
    view->add_WebMessageReceived(
        make_handler<wv::ICoreWebView2WebMessageReceivedEventHandler>(answer_message).get(), &token);
    view->add_NewWindowRequested(
        make_handler<wv::ICoreWebView2NewWindowRequestedEventHandler>(open_window).get(), &token);
    in_call = true;
    // Has the exact form bridge_key searches for, so $KEY in the script's posts becomes this key.
    // The accented letter checks the way from wide text to UTF-8 (bytes C3 A9), the newline the
    // log's escaping.
    view->AddScriptToExecuteOnDocumentCreated(
        L"const key = 'k3y\u00e9';\nwindow.ready = true;",
        make_handler<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([&](HRESULT,
                                                                                               LPCWSTR) {
          completed();
        }).get());
    // Only queues the load: the log has the execute line below before the navigation's own lines.
    view->Navigate(L"https://app.example/index.html");
    view->ExecuteScript(L"document.title",
                        make_handler<wv::ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT, LPCWSTR) {
                          completed();
                        }).get());
    in_call = false;
    return S_OK;
  };
  const auto on_environment = [&](HRESULT result, wv::ICoreWebView2Environment* made) {
    completed();
    if (FAILED(result) || made == nullptr) return run.failure = "no environment", E_FAIL;
    environment = ComRef(made);
    in_call = true;
    // Asked for from within the environment's completion, so the controller's handler has to wait
    // for a later turn of the message loop.
    environment->CreateCoreWebView2Controller(
        window,
        make_handler<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(on_controller).get());
    in_call = false;
    return S_OK;
  };

  in_call = true;
  // The folder's single backslashes come out doubled in the log's first line.
  const HRESULT started = create(
      true, wv::kRuntimeFixedVersion, L"C:\\data\\Orvanta", nullptr,
      make_handler<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(on_environment).get());
  in_call = false;
  if (FAILED(started)) return run.failure = "the entry point failed", run;

  pump_until(
      [&] {
        // Reads the whole file again each round, until the script's last line is there. The 20 s
        // leave room for the script's own waits of at most 5 s and 100 ms.
        run.log = lines_of(orvanta::testing::read_file(log));
        return ended(run.log);
      },
      20s);
  // The code below uses both without further checks.
  if (!environment || !controller) return run.failure = "no view", run;

  run.transparent_view = colour_in(window, kParentColour);
  const HWND second = make_window(500, 50);
  ComRef<wv::ICoreWebView2Controller> second_controller;
  // This view gets no filter and no handlers, and its completion is not counted, so the first
  // view's totals stay as they were.
  environment->CreateCoreWebView2Controller(
      second, make_handler<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                  [&](HRESULT, wv::ICoreWebView2Controller* made) {
                    second_controller = ComRef(made);
                    made->put_Bounds(RECT{0, 0, 400, 300});
                    // Opaque blue: alpha 255, then red 0, green 0, blue 255.
                    second_controller.query<wv::ICoreWebView2Controller2>()->put_DefaultBackgroundColor(
                        wv::COREWEBVIEW2_COLOR{255, 0, 0, 255});
                  })
                  .get());
  pump_until([&] { return bool(second_controller); }, 5s);
  if (!second_controller) return run.failure = "no second view", run;
  run.opaque_view = colour_in(second, RGB(0, 0, 255));
  ComRef<wv::ICoreWebView2> second_view;
  second_controller->get_CoreWebView2(second_view.put());
  // No filter takes this page, so no content is served; the view still loads it, and its name
  // alone makes the drawing turn red.
  second_view->Navigate(L"https://app.example/pointer.html");
  run.ring_page = colour_in(second, RGB(255, 0, 0));

  run.children_before_close = child_windows(window);
  controller->Close();
  // Counted without pumping in between, so the child window must be gone by the time Close
  // returns.
  run.children_after_close = child_windows(window);
  // Read again for the lines written after the script's end: those of the second view and the
  // closing of the first.
  run.log = lines_of(orvanta::testing::read_file(log));
  ::DestroyWindow(second);
  ::DestroyWindow(window);
  return run;
}

class StandInRuntime : public ::testing::Test {
 protected:
  // Plays once before the first case; the cases then only read the result, so they can run in any
  // order.
  static void SetUpTestSuite() { run_ = new PageRun(play()); }
  static void TearDownTestSuite() { delete run_; }
  static const PageRun& played() { return *run_; }

 private:
  static inline PageRun* run_ = nullptr;
};

TEST_F(StandInRuntime, LogsEachStepOfThePageInOrder) {
  ASSERT_EQ(played().failure, "");
  // A reply sent as JSON is logged as a string literal whose backslashes are then escaped again:
  // an inner quote becomes \" and then \\". The reply sent as text keeps its plain quotes. Posts,
  // the sleep and a wait that is met leave no line of their own.
  const std::vector<std::string> expected = {
      "environment C:\\\\data\\\\Orvanta",
      "controller 1",
      "bounds 1 0 0 400 300",
      "background 1 0 255 255 255",
      "setting 1 IsStatusBarEnabled 0",
      "filter 1 https://app.example/* 0",
      "script 1 const key = 'k3y\xC3\xA9';\\nwindow.ready = true;",
      "navigate 1 https://app.example/index.html",
      "execute 1 document.title",
      "navigation 1 https://app.example/index.html allowed",
      "resource 1 https://app.example/index.html 200 " + std::to_string(std::string_view(kPage).size()) +
          " Content-Type: text/html\\r\\nCache-Control: no-store",
      "resource 1 https://app.example/app.js 200 10 Content-Type: text/javascript",
      "resource 1 https://app.example/style.css none",
      "loaded 1 https://app.example/index.html",
      "reply 1 \"{\\\\\"key\\\\\":\\\\\"k3y\xC3\xA9\\\\\",\\\\\"command\\\\\":\\\\\"ping\\\\\"}\"",
      "reply-string 1 {\"key\":\"k3y\xC3\xA9\",\"command\":\"ping\"}",
      "navigation 1 https://elsewhere.example/away.html cancelled",
      "resource 1 https://app.example/picture.png none",
      "resource 1 https://cdn.example/logo.png unfiltered",
      "new-window 1 https://app.example/help.html handled",
      "new-window 1 https://elsewhere.example/ unhandled",
      "timeout wait-replies 1 3 100",
      "unknown jump 1 https://app.example/",
      "reply 1 \"after\"",
      "reply-string 1 after",
      "end",
      "controller 2",
      "bounds 2 0 0 400 300",
      "background 2 255 0 0 255",
      "navigate 2 https://app.example/pointer.html",
      "navigation 2 https://app.example/pointer.html allowed",
      "resource 2 https://app.example/pointer.html unfiltered",
      "loaded 2 https://app.example/pointer.html",
      "closed 1",
  };
  // Compares the whole list, so an extra or misplaced line fails as well as a missing one.
  EXPECT_EQ(played().log, expected);
}

TEST_F(StandInRuntime, CompletesFromTheMessageLoopAndTellsWhoStartedANavigation) {
  ASSERT_EQ(played().failure, "");
  EXPECT_EQ(played().completions, 4);  // environment, controller, script added, script run
  EXPECT_FALSE(played().completed_inside_a_call);
  // The 0 is the program's own Navigate, the 1 the navigation the script starts. The second view's
  // load is absent, as guard is attached to the first view only.
  EXPECT_EQ(played().navigations, (std::vector<std::string>{"https://app.example/index.html 0",
                                                            "https://elsewhere.example/away.html 1"}));
}

TEST_F(StandInRuntime, DrawsAViewAsAChildWindowOfItsParentUntilClosed) {
  ASSERT_EQ(played().failure, "");
  // The view is there but transparent, so the middle of the window still has the parent's colour.
  EXPECT_EQ(played().transparent_view, kParentColour);
  EXPECT_EQ(played().opaque_view, RGB(0, 0, 255));
  EXPECT_EQ(played().ring_page, RGB(255, 0, 0));
  EXPECT_EQ(played().children_before_close, 1);
  EXPECT_EQ(played().children_after_close, 0);
}

}  // namespace
}  // namespace orvanta::shell
