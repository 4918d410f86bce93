// The folder picker on Windows, on a real display: the system's dialog comes up with its title
// from a task of the runtime while the UI thread's loop runs; the person's answer reaches the
// waiting task: cancelled, or the folder typed in and picked, as UTF-8.
#include "base/async.hpp"
// After the runtime's headers, which bring Winsock 2 before windows.h would bring the older one:
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <variant>

#include "app_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "folder_picker.hpp"
#include "testing/temp_dir.hpp"
#include "tests/eventually.hpp"
#include "tests/test_window_windows.hpp"
#include "tray_windows.hpp"
#include "ui_loop_windows.hpp"
#include "webview_host_windows.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

constexpr wchar_t kTitle[] = L"Choose a folder for Orvanta";

HWND find_child(HWND parent, const wchar_t* kind) {
  struct Search {
    const wchar_t* kind;
    HWND found = nullptr;
  } search{kind};
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto* looking = reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        if (::lstrcmpiW(name, looking->kind) != 0 || !::IsWindowVisible(child)) return TRUE;
        looking->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The UI thread of a program: a single-threaded COM apartment running the message loop.
class PickerOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = std::thread([] {
      if (!testing::join_test_desktop()) return;
      ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      run_ui_loop();
      ::CoUninitialize();
    });
    ASSERT_TRUE(testing::join_test_desktop());
  }
  void TearDown() override {
    stop_ui_loop();
    loop_.join();
  }

  // Asks for a folder from a task, as the window's command does, and finds the dialog it shows.
  std::future<FolderChoice> choose() {
    auto answer = std::make_shared<std::promise<FolderChoice>>();
    std::future<FolderChoice> chosen = answer->get_future();
    async::spawn(runtime_.executor(),
                 [](App& app, std::shared_ptr<std::promise<FolderChoice>> promised) -> async::Task<void> {
                   promised->set_value(co_await choose_folder_with_picker(app));
                 }(app_, answer));
    return chosen;
  }

  HWND dialog() const {
    HWND found = ::FindWindowW(nullptr, kTitle);
    return found != nullptr && ::IsWindowVisible(found) ? found : nullptr;
  }

  App app_;
  async::Runtime runtime_{1};
  std::thread loop_;
};

TEST_F(PickerOnWindows, CancellingTheDialogAnswersCancelled) {
  std::future<FolderChoice> chosen = choose();
  ASSERT_TRUE(eventually([this] { return dialog() != nullptr; }));
  ::PostMessageW(dialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  ASSERT_EQ(chosen.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(std::holds_alternative<FolderCancelled>(chosen.get()));
  EXPECT_TRUE(eventually([this] { return dialog() == nullptr; }));
}

TEST_F(PickerOnWindows, AFolderTypedInAndPickedIsAnsweredAsItsPath) {
  const orvanta::testing::TempDir root;
  const std::string folder = root.at("Fotos \xC3\xA9t\xC3\xA9");  // "Fotos été"
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(wide_from_utf8(folder))));

  std::future<FolderChoice> chosen = choose();
  ASSERT_TRUE(eventually([this] { return dialog() != nullptr; }));
  HWND name_box = find_child(dialog(), L"Edit");
  ASSERT_NE(name_box, nullptr);
  ::SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide_from_utf8(folder).c_str()));
  ::PostMessageW(dialog(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(chosen.wait_for(10s), std::future_status::ready);
  const FolderChoice choice = chosen.get();
  ASSERT_TRUE(std::holds_alternative<FolderChosen>(choice));
  EXPECT_EQ(std::get<FolderChosen>(choice).path, folder);
}

}  // namespace
}  // namespace orvanta::shell
