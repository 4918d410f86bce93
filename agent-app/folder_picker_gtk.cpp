#include <memory>
#include <string>
#include <utility>

#include "app.hpp"
#include "base/text.hpp"
#include "folder_answer.hpp"
#include "folder_picker.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {

namespace {

FolderChoice choice_of(GtkFileChooser* chooser) {
  GFile* file = gtk_file_chooser_get_file(chooser);
  if (file == nullptr) return PickerClosed{};
  FolderChoice choice;
  if (char* path = g_file_get_path(file)) {
    choice = FolderChosen{text::decode_utf8_lossy(path)};
    g_free(path);
  } else {
    char* uri = g_file_get_uri(file);
    choice = not_a_file_system_folder(text::decode_utf8_lossy(uri == nullptr ? "" : uri));
    g_free(uri);
  }
  g_object_unref(file);
  return choice;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<PickerAnswerPtr*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    (*answer)->send(choice_of(GTK_FILE_CHOOSER(dialog)));
  } else {
    (*answer)->send(FolderCancelled{});
  }
  delete answer;
  g_object_unref(dialog);
}

void show_picker(App& app, PickerAnswerPtr answer) {
  GtkFileChooserNative* picker =
      gtk_file_chooser_native_new("Choose a folder for Orvanta", app.main_window,
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  if (picker == nullptr) return;
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(picker), app.main_window != nullptr);
  g_signal_connect(picker, "response", G_CALLBACK(on_response), new PickerAnswerPtr(std::move(answer)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(picker));
}

}  // namespace

async::Task<FolderChoice> choose_folder_with_picker(App& app) {
  return wait_for_folder(
      [&app](PickerAnswerPtr answer) { post_to_ui([&app, answer] { show_picker(app, answer); }); });
}

}  // namespace orvanta::shell
