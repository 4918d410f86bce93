#include <boost/asio/as_tuple.hpp>

#include <memory>
#include <string>
#include <utility>

#include "app.hpp"
#include "base/text.hpp"
#include "folder_picker.hpp"
#include "ui_thread.hpp"

namespace orvanta::shell {

namespace {

namespace asio = boost::asio;
using AnswerChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, FolderChoice)>;

// The picker's one answer on its way to the waiting task. When the picker goes away without
// answering, the channel is closed, so the task never waits for ever.
class PickerAnswer {
 public:
  explicit PickerAnswer(std::shared_ptr<AnswerChannel> channel) : channel_(std::move(channel)) {}
  PickerAnswer(const PickerAnswer&) = delete;
  PickerAnswer& operator=(const PickerAnswer&) = delete;
  ~PickerAnswer() {
    if (!sent_) channel_->close();
  }

  void send(FolderChoice choice) {
    sent_ = channel_->try_send(boost::system::error_code(), std::move(choice));
  }

 private:
  std::shared_ptr<AnswerChannel> channel_;
  bool sent_ = false;
};

FolderChoice choice_of(GtkFileChooser* chooser) {
  GFile* file = gtk_file_chooser_get_file(chooser);
  if (file == nullptr) return PickerClosed{};
  FolderChoice choice;
  if (char* path = g_file_get_path(file)) {
    choice = FolderChosen{text::decode_utf8_lossy(path)};
    g_free(path);
  } else {
    char* uri = g_file_get_uri(file);
    choice = FolderUnusable{"it is not a folder of this computer's file system (" +
                            text::decode_utf8_lossy(uri == nullptr ? "" : uri) + ")"};
    g_free(uri);
  }
  g_object_unref(file);
  return choice;
}

using AnswerPtr = std::shared_ptr<PickerAnswer>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* answer = static_cast<AnswerPtr*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    (*answer)->send(choice_of(GTK_FILE_CHOOSER(dialog)));
  } else {
    (*answer)->send(FolderCancelled{});
  }
  delete answer;
  g_object_unref(dialog);
}

void show_picker(App& app, AnswerPtr answer) {
  GtkFileChooserNative* picker =
      gtk_file_chooser_native_new("Choose a folder for Orvanta", app.main_window,
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  if (picker == nullptr) return;
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(picker), app.main_window != nullptr);
  g_signal_connect(picker, "response", G_CALLBACK(on_response), new AnswerPtr(std::move(answer)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(picker));
}

}  // namespace

async::Task<FolderChoice> choose_folder_with_picker(App& app) {
  auto channel = std::make_shared<AnswerChannel>(co_await async::current_executor(), 1);
  // The answer closes the channel if the job or the picker goes away without one.
  post_to_ui([&app, answer = std::make_shared<PickerAnswer>(channel)] { show_picker(app, answer); });
  auto [error, choice] = co_await channel->async_receive(asio::as_tuple(asio::use_awaitable));
  if (error) co_return PickerClosed{};
  co_return std::move(choice);
}

}  // namespace orvanta::shell
