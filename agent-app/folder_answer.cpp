#include "folder_answer.hpp"

#include <boost/asio/as_tuple.hpp>

#include <string>
#include <utility>

namespace orvanta::shell {

namespace asio = boost::asio;

struct PickerAnswer::Channel {
  explicit Channel(async::Executor executor) : channel(std::move(executor), 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code, FolderChoice)> channel;
};

PickerAnswer::PickerAnswer(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}

PickerAnswer::~PickerAnswer() {
  if (!sent_) channel_->channel.close();
}

void PickerAnswer::send(FolderChoice choice) {
  sent_ = channel_->channel.try_send(boost::system::error_code(), std::move(choice));
}

FolderUnusable not_a_file_system_folder(std::string_view item) {
  return FolderUnusable{"it is not a folder of this computer's file system (" + std::string(item) + ")"};
}

async::Task<FolderChoice> wait_for_folder(std::function<void(PickerAnswerPtr answer)> queue_picker) {
  auto channel = std::make_shared<PickerAnswer::Channel>(co_await async::current_executor());
  queue_picker(std::make_shared<PickerAnswer>(channel));
  auto [error, choice] = co_await channel->channel.async_receive(asio::as_tuple(asio::use_awaitable));
  if (error) co_return PickerClosed{};
  co_return std::move(choice);
}

}  // namespace orvanta::shell
