// The folder picker on Windows: the system's file dialog (IFileOpenDialog) picking folders of the
// file system only, owned by the main window when it exists, so that it is modal to it. Its own
// modal loop keeps the UI thread's messages and jobs going while it is open.
#include "folder_answer.hpp"
// After the runtime's headers, which bring Winsock 2 before windows.h would bring the older one:
#include <shobjidl.h>
#include <windows.h>

#include <utility>

#include "app_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "com_windows.hpp"
#include "folder_picker.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {

namespace {

// A text the shell gives (CoTaskMemAlloc'd), as UTF-8 with lone surrogates replaced by U+FFFD;
// the text is freed.
std::string take_shell_text(wchar_t* text) {
  std::string utf8 = utf8_from_wide(text == nullptr ? L"" : text);
  ::CoTaskMemFree(text);
  return utf8;
}

FolderChoice choice_of(IShellItem& item) {
  wchar_t* path = nullptr;
  if (SUCCEEDED(item.GetDisplayName(SIGDN_FILESYSPATH, &path))) return FolderChosen{take_shell_text(path)};
  wchar_t* name = nullptr;
  if (FAILED(item.GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &name))) name = nullptr;
  return not_a_file_system_folder(take_shell_text(name));
}

// Shows the dialog and gives the person's answer; PickerClosed when no dialog could be shown.
FolderChoice pick_folder(HWND owner) {
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.put())))) {
    return PickerClosed{};
  }
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM)) ||
      FAILED(dialog->SetTitle(L"Choose a folder for Orvanta"))) {
    return PickerClosed{};
  }
  const HRESULT shown = dialog->Show(owner);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return FolderCancelled{};
  ComRef<IShellItem> item;
  if (FAILED(shown) || FAILED(dialog->GetResult(item.put())) || !item) return PickerClosed{};
  return choice_of(*item.get());
}

}  // namespace

async::Task<FolderChoice> choose_folder_with_picker(App& app) {
  return wait_for_folder([&app](PickerAnswerPtr answer) {
    post_to_ui([&app, answer] { answer->send(pick_folder(app.main_window)); });
  });
}

}  // namespace orvanta::shell
