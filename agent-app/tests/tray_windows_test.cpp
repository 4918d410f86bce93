// The tray on Windows, in a notification area of a real display: the icon is added with its
// tooltip, which follows the status; the menu holds the items in order; a right click opens it
// and a left click opens the window instead; the menu's commands reach their handlers; a
// restarted Explorer's TaskbarCreated adds the icon again.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/eventually.hpp"
#include "tests/test_window_windows.hpp"
#include "tray_windows.hpp"
#include "ui_loop_windows.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

template <typename Job>
auto on_ui(Job job) -> decltype(job()) {
  std::packaged_task<decltype(job())()> task(std::move(job));
  auto result = task.get_future();
  post_to_ui([&task] { task(); });
  return result.get();
}

bool menu_is_open() {
  HWND menu = ::FindWindowW(L"#32768", nullptr);
  return menu != nullptr && ::IsWindowVisible(menu);
}

TEST(TrayTipText, KeepsWhatFitsAndCutsBeforeAWholeCharacter) {
  const std::string tall(std::string(126, 'a') + "\xF0\x9F\x98\x80");  // then a pair at 127 and 128
  struct Case {
    std::string tooltip;
    std::wstring tip;
  };
  const std::vector<Case> cases{
      {"Orvanta Agent: paused", L"Orvanta Agent: paused"},
      {std::string(127, 'x'), std::wstring(127, L'x')},
      {std::string(200, 'x'), std::wstring(127, L'x')},
      {tall, std::wstring(126, L'a')},
      {"\xC3\xA9t\xC3\xA9", L"\u00e9t\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(tray_tip_text(c.tooltip), c.tip) << c.tooltip;
}

TEST(TrayMenu, HoldsOpenPauseOrResumeASeparatorAndQuitInOrder) {
  for (const bool paused : {false, true}) {
    HMENU menu = NotifyTray::build_menu(paused);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(::GetMenuItemCount(menu), 4);
    const std::vector<std::wstring> texts{L"Open Orvanta Agent",
                                          paused ? L"Resume running programs" : L"Pause running programs",
                                          L"", L"Quit Orvanta Agent"};
    const std::vector<UINT> ids{kTrayOpen, kTrayPause, 0, kTrayQuit};
    for (int i = 0; i < 4; ++i) {
      wchar_t text[64] = {};
      ::GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      EXPECT_EQ(text, texts[static_cast<std::size_t>(i)]);
      MENUITEMINFOW item{};
      item.cbSize = sizeof(item);
      item.fMask = MIIM_FTYPE | MIIM_ID;
      ASSERT_TRUE(::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item));
      EXPECT_EQ((item.fType & MFT_SEPARATOR) != 0, i == 2);
      if (i != 2) {
        EXPECT_EQ(item.wID, ids[static_cast<std::size_t>(i)]);
      }
    }
    ::DestroyMenu(menu);
  }
}

class TrayOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = std::thread([] {
      if (testing::join_test_desktop()) run_ui_loop();
    });
    TrayHandlers handlers{[this] { ++opened_; }, [this] { ++paused_; }, [this] { ++quit_; }};
    const std::string error = on_ui([&]() -> std::string {
      Result<std::unique_ptr<NotifyTray>> made = NotifyTray::make(std::move(handlers), [this] {
        std::lock_guard lock(mutex_);
        return view_;
      });
      if (!made) return made.error();
      tray_ = std::move(*made);
      return {};
    });
    ASSERT_EQ(error, "");
    window_ = tray_->window();
  }
  void TearDown() override {
    if (tray_) on_ui([this] { tray_.reset(); });
    stop_ui_loop();
    loop_.join();
  }
  void set_view(TrayView view) {
    std::lock_guard lock(mutex_);
    view_ = std::move(view);
  }
  // Whether the notification area holds the icon now: only then does a change of it succeed.
  bool icon_is_there() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
  }

  std::mutex mutex_;
  TrayView view_{"paired", false, 0};
  std::thread loop_;
  std::unique_ptr<NotifyTray> tray_;
  HWND window_ = nullptr;
  std::atomic<int> opened_{0};
  std::atomic<int> paused_{0};
  std::atomic<int> quit_{0};
};

TEST_F(TrayOnWindows, TheIconIsAddedAndItsTooltipFollowsTheStatusWithinASecond) {
  EXPECT_TRUE(on_ui([this] { return tray_->icon_taken(); }));
  EXPECT_EQ(on_ui([this] { return tray_->shown_tip(); }), L"Orvanta Agent");
  set_view(TrayView{"paired", false, 3});
  EXPECT_TRUE(eventually(
      [this] {
        return on_ui([this] { return tray_->shown_tip(); }) == L"Orvanta Agent: 3 waiting for you to allow";
      },
      3s));
  EXPECT_TRUE(on_ui([this] { return tray_->icon_taken(); }));
  set_view(TrayView{"paired", true, 3});
  EXPECT_TRUE(eventually([this] { return on_ui([this] { return tray_->shown_paused(); }); }, 3s));
  EXPECT_EQ(on_ui([this] { return tray_->shown_tip(); }), L"Orvanta Agent: paused");
}

TEST_F(TrayOnWindows, ARightClickOpensTheMenuAndALeftClickOpensTheWindowInstead) {
  ASSERT_FALSE(menu_is_open());
  ::PostMessageW(window_, kTrayCallbackMessage, 0, MAKELPARAM(NIN_SELECT, 1));
  EXPECT_TRUE(eventually([this] { return opened_ == 1; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(menu_is_open());

  ::PostMessageW(window_, kTrayCallbackMessage, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
  EXPECT_TRUE(eventually(menu_is_open));
  EXPECT_EQ(opened_, 1);
  // The menu's own loop still runs the UI thread's jobs.
  on_ui([] { ::EndMenu(); });
  EXPECT_TRUE(eventually([] { return !menu_is_open(); }));
}

TEST_F(TrayOnWindows, TheMenusCommandsReachTheirHandlers) {
  for (const UINT command : {kTrayOpen, kTrayPause, kTrayPause, kTrayQuit}) {
    ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  }
  EXPECT_TRUE(eventually([this] { return quit_ == 1; }));
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(paused_, 2);
}

TEST_F(TrayOnWindows, TaskbarCreatedAddsTheIconAgain) {
  ASSERT_TRUE(icon_is_there());
  // As after Explorer restarted: the notification area no longer holds the icon.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = 1;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(icon_is_there());
  ::SendMessageW(window_, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(on_ui([this] { return tray_->icon_taken(); }));
  EXPECT_TRUE(icon_is_there());
}

}  // namespace
}  // namespace orvanta::shell

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A desktop of the test's own, with a notification area of its own, whatever other Wine
  // programs of the prefix show.
  if (!orvanta::shell::testing::join_test_desktop_from_main()) return 1;
  return RUN_ALL_TESTS();
}
