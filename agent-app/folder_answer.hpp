// The folder picker's one answer on its way from the UI thread to the task that waits for it,
// on every system.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/async.hpp"
#include "window_commands.hpp"

namespace orvanta::shell {

// The answer a picker sends once. When it goes away unsent (the picker, or the job that was to
// show it, ended without an answer), the waiting task gets PickerClosed, so it never waits for
// ever.
class PickerAnswer {
 public:
  struct Channel;
  explicit PickerAnswer(std::shared_ptr<Channel> channel);
  PickerAnswer(const PickerAnswer&) = delete;
  PickerAnswer& operator=(const PickerAnswer&) = delete;
  ~PickerAnswer();

  void send(FolderChoice choice);

 private:
  std::shared_ptr<Channel> channel_;
  bool sent_ = false;
};

using PickerAnswerPtr = std::shared_ptr<PickerAnswer>;

// The picker's reason for an item chosen that has no path: "it is not a folder of this
// computer's file system (<the item's name>)".
FolderUnusable not_a_file_system_folder(std::string_view item);

// Hands `queue_picker` the answer for the picker, which it queues to the UI thread to show the
// picker there, and waits for the answer without holding a worker.
async::Task<FolderChoice> wait_for_folder(std::function<void(PickerAnswerPtr answer)> queue_picker);

}  // namespace orvanta::shell
