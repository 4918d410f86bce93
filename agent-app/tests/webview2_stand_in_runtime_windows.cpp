/*
 * Joins views, log, loop and player: the player's commands come in through the Stage methods and
 * go to the view they name, and each further step goes back through the loop.
 */
#include "webview2_stand_in_runtime_windows.hpp"

#include "webview2_stand_in_script.hpp"

namespace orvanta::shell::stand_in {

Runtime& Runtime::get() {
  // Never destroyed: the program may hold the views' objects until its very end.
  static Runtime* const runtime = new Runtime();
  return *runtime;
}

// Members are built in declared order, so loop_ exists before player_. Its callback names player_
// but runs only from the message loop, when both are ready.
Runtime::Runtime() : loop_([this] { player_.timer_fired(); }), player_(read_script(script_text()), *this) {
  post_step();
}

View& Runtime::make_view(HWND parent) {
  // The number is the count so far plus one, so view n sits at index n - 1.
  views_.push_back(std::make_unique<View>(*this, static_cast<int>(views_.size()) + 1, parent));
  return *views_.back();
}

View* Runtime::view(int number) const {
  if (number < 1 || static_cast<std::size_t>(number) > views_.size()) return nullptr;
  return views_[static_cast<std::size_t>(number) - 1].get();
}

bool Runtime::loaded(int number) const {
  const View* found = view(number);
  return found != nullptr && found->has_loaded;
}

int Runtime::replies(int number) const {
  const View* found = view(number);
  return found == nullptr ? 0 : found->replies;
}

void Runtime::run(const Command& command) {
  View* target = view(command.view);
  // A command for a view not made is dropped.
  if (target == nullptr) return;
  switch (command.step) {
    case Step::kPost: target->post_message(std::nullopt, command.text); break;
    case Step::kPostFrom: target->post_message(command.uri, command.text); break;
    case Step::kNavigatePage: target->load(command.uri, true); break;
    case Step::kNewWindow: target->new_window(command.uri); break;
    case Step::kRequest: target->request(command.uri); break;
    default: break;
  }
}

void Runtime::post_step() {
  loop_.post([this] { player_.step(); });
}

}  // namespace orvanta::shell::stand_in
