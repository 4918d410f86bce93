// The Windows program orvanta-agent.exe itself under Wine, each start with a state folder of its
// own, the stand-in cloud as its cloud and the stand-in WebView2 runtime of the tests (or none):
// the program file is a GUI program with its stack and resources; the window comes up at its
// size with the page; a second start wakes the first, whose window comes back, and ends with
// code 0 while the first, with no console, logs to agent.log; without a runtime the start fails
// with code 101 and says why on the standard error stream and in a message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/wide_text_windows.hpp"
#include "platform/path_text.hpp"
#include "stand_in_cloud.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs_windows.hpp"
#include "tests/eventually.hpp"
#include "tests/test_window_windows.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::EnvChanges;
using testing::eventually;

// Starting the program under Wine takes a few seconds.
constexpr auto kProgramLimit = 20s;

constexpr wchar_t kTitle[] = L"Orvanta Agent";

// The top-level window of class `kind` titled "Orvanta Agent" that process `pid` made.
HWND window_of(DWORD pid, const wchar_t* kind) {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, kind, kTitle)) != nullptr) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == pid) return window;
  }
  return nullptr;
}

bool has_content(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(platform::path_from_utf8(path), error);
  return !error && size > 0;
}

bool shown(HWND window) { return ::IsWindowVisible(window) && !::IsIconic(window); }

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The program file as Windows reads it before it runs: a GUI program (no console window) whose
// main thread, the UI thread, has an 8 MiB stack, with its manifest, icon and version.
TEST(AgentProgramFile, IsAGuiProgramWithItsStackManifestIconAndVersion) {
  const std::wstring path = wide_from_utf8(ORVANTA_AGENT_PROGRAM);
  HMODULE image =
      ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  const auto* base =
      reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(image) & ~std::uintptr_t{3});
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  EXPECT_EQ(nt->OptionalHeader.SizeOfStackReserve, 8u * 1024 * 1024);

  HRSRC manifest = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const std::string manifest_text(static_cast<const char*>(::LockResource(::LoadResource(image, manifest))),
                                  ::SizeofResource(image, manifest));
  for (const char* part : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                           "PerMonitorV2, PerMonitor</dpiAwareness>",
                           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                           "level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest_text.find(part), std::string::npos) << part;
  }
  EXPECT_NE(::FindResourceW(image, L"ORVANTA_ICON", MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
  ::FreeLibrary(image);

  DWORD ignored = 0;
  std::string version(::GetFileVersionInfoSizeW(path.c_str(), &ignored), '\0');
  ASSERT_FALSE(version.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
  for (const auto& [name, value] :
       {std::pair{L"ProductName", L"Orvanta Agent"}, std::pair{L"ProductVersion", L"0.2.0"},
        std::pair{L"FileVersion", L"0.2.0"}}) {
    wchar_t* found = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    ASSERT_TRUE(::VerQueryValueW(version.data(), key.c_str(), reinterpret_cast<void**>(&found), &length))
        << utf8_from_wide(name);
    EXPECT_EQ(std::wstring(found), value);
  }
}

class AgentProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The programs' windows, and the test's look for them, are on a desktop of the test's own,
    // apart from those of other Wine programs of the prefix that run meanwhile.
    ASSERT_TRUE(testing::join_test_desktop());
    wchar_t name[256] = {};
    ASSERT_TRUE(::GetUserObjectInformationW(testing::test_desktop(), UOI_NAME, name, sizeof(name), nullptr));
    desktop_ = name;
    std::optional<std::string> url = cloud_.start();
    ASSERT_TRUE(url);
    cloud_url_ = *url;
  }

  // The program's environment: its own state folder and cloud, and the runtime in `runtime_folder`.
  EnvChanges environment(const std::string& runtime_folder) const {
    return EnvChanges{{"ORVANTA_AGENT_STATE_DIR", state_dir_},
                      {"ORVANTA_CLOUD_URL", cloud_url_},
                      {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", runtime_folder},
                      {"ORVANTA_WEBVIEW_STAND_IN_LOG", runtime_log_}};
  }

  // A start of the program with the state folder, the cloud and the runtime in `runtime_folder`.
  ChildProgram start(const std::string& runtime_folder) const {
    return ChildProgram({ORVANTA_AGENT_PROGRAM}, environment(runtime_folder), nullptr, desktop_);
  }

  std::wstring desktop_;
  orvanta::tools::StandInCloud cloud_;
  std::string cloud_url_;
  orvanta::testing::TempDir root_;
  const std::string state_dir_ = root_.at("state");
  const std::string runtime_log_ = root_.at("webview.log");  // what the stand-in runtime saw
};

TEST_F(AgentProgram, TheWindowComesUpAtItsSizeAndASecondStartBringsItBackAndEndsWithCodeZero) {
  const std::string wake_file = state_dir_ + "\\wake";
  ChildProgram first = start(WEBVIEW2_STAND_IN_FOLDER);
  HWND window = nullptr;
  // A PC that is not paired starts with its window shown.
  ASSERT_TRUE(eventually(
      [&] {
        window = window_of(first.pid(), L"OrvantaAgentWindow");
        return window != nullptr && shown(window);
      },
      kProgramLimit));
  // 920 x 700 inside at 96 DPI, scaled to the display's, centred on the primary display; at least
  // 600 x 480 inside, however small it is made.
  const UINT dpi = ::GetDpiForWindow(window);
  const auto scaled = [dpi](int size) { return ::MulDiv(size, static_cast<int>(dpi), 96); };
  RECT inside{};
  ::GetClientRect(window, &inside);
  EXPECT_EQ(inside.right, scaled(920));
  EXPECT_EQ(inside.bottom, scaled(700));
  RECT outside{};
  ::GetWindowRect(window, &outside);
  MONITORINFO primary{};
  primary.cbSize = sizeof(primary);
  ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary);
  EXPECT_LE(std::abs((outside.left + outside.right) - (primary.rcWork.left + primary.rcWork.right)), 1);
  EXPECT_LE(std::abs((outside.top + outside.bottom) - (primary.rcWork.top + primary.rcWork.bottom)), 1);
  ::SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::GetClientRect(window, &inside);
  EXPECT_EQ(inside.right, scaled(600));
  EXPECT_EQ(inside.bottom, scaled(480));
  // Its view shows the page with the command bridge.
  EXPECT_TRUE(eventually(
      [&] {
        const std::string views = orvanta::testing::read_file(runtime_log_);
        return views.find("setting 1 IsWebMessageEnabled 1\n") != std::string::npos &&
               views.find("loaded 1 https://app.orvanta.invalid/index.html\n") != std::string::npos;
      },
      kProgramLimit));

  // Set-up ends with the wake listener, which writes the wake file once it listens.
  ASSERT_TRUE(eventually([&] { return has_content(wake_file); }, kProgramLimit));
  // Closing hides the window (or minimizes it, where no tray icon was taken).
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(eventually([&] { return !shown(window); }, kProgramLimit));
  ASSERT_FALSE(first.wait(0ms)) << "closing the window ended the program";

  ChildProgram second = start(WEBVIEW2_STAND_IN_FOLDER);
  EXPECT_EQ(second.wait(), std::optional<int>(0));
  EXPECT_EQ(second.read_stderr(), "");
  EXPECT_TRUE(eventually([&] { return shown(window); }, kProgramLimit));

  // No console: the log went to agent.log in the state folder.
  const std::string log = orvanta::testing::read_file(state_dir_ + "\\agent.log");
  EXPECT_NE(log.find(" INFO orvanta_agent: agent_starting version=\"0.2.0\""), std::string::npos) << log;
  EXPECT_NE(log.find(" cloud=" + cloud_url_), std::string::npos) << log;
  // The PDF reader was found beside the program.
  EXPECT_EQ(log.find("pdf_reader_missing"), std::string::npos) << log;
}

TEST_F(AgentProgram, WithoutAWebViewRuntimeTheStartFailsWithCode101AndSaysWhyInAMessageBox) {
  const std::string message =
      "Orvanta Agent could not start: The Microsoft Edge WebView2 Runtime is not installed.";
  const orvanta::testing::TempDir no_runtime;
  ChildProgram program = start(no_runtime.str());
  HWND box = nullptr;
  ASSERT_TRUE(eventually(
      [&] {
        box = window_of(program.pid(), L"#32770");
        return box != nullptr && ::IsWindowVisible(box);
      },
      kProgramLimit));
  wchar_t text[512] = {};
  ::GetDlgItemTextW(box, 0xFFFF, text, 512);  // the box's text
  EXPECT_EQ(utf8_from_wide(text), message);
  EXPECT_FALSE(program.wait(300ms)) << "the program ended before its box was answered";

  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(program.wait(), std::optional<int>(101));
  EXPECT_EQ(without_line_end(program.read_stderr()), message);
}

}  // namespace
}  // namespace orvanta::shell
