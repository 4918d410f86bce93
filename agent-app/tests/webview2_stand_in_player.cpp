/*
 * Steps through the commands as a small state machine: step() plays one or records what it waits
 * for, and poke() or the timer moves it on.
 */
#include "webview2_stand_in_player.hpp"

#include "webview2_stand_in_text.hpp"

namespace orvanta::shell::stand_in {

void Player::step() {
  if (waiting_ == Waiting::kSleep || at_ >= commands_.size()) return;
  const Command& command = commands_[at_];
  if (command.view > 0 && !stage_.loaded(command.view)) {
    waiting_ = Waiting::kView;
    return;
  }
  switch (command.step) {
    case Step::kWaitReplies:
      if (stage_.replies(command.view) >= command.count) {
        // The timer runs only if an earlier step had to wait.
        if (waiting_ == Waiting::kReplies) stage_.stop_timer();
        next();
      } else if (waiting_ != Waiting::kReplies) {
        // Set once per command, so further pokes do not push the deadline back.
        waiting_ = Waiting::kReplies;
        stage_.start_timer(command.ms);
      }
      return;
    case Step::kSleep:
      waiting_ = Waiting::kSleep;
      stage_.start_timer(command.ms);
      return;
    case Step::kEnd: stage_.log("end"); break;
    case Step::kUnknown: stage_.log("unknown " + log_field(command.line)); break;
    default: stage_.run(command);
  }
  next();
}

void Player::poke() {
  if (waiting_ == Waiting::kView || waiting_ == Waiting::kReplies) stage_.post_step();
}

void Player::timer_fired() {
  if (at_ >= commands_.size()) return;
  // The replies may have come with their step still queued; that is no timeout.
  if (waiting_ == Waiting::kReplies && stage_.replies(commands_[at_].view) < commands_[at_].count) {
    stage_.log("timeout " + log_field(commands_[at_].line));
  }
  if (waiting_ == Waiting::kSleep || waiting_ == Waiting::kReplies) next();
}

void Player::next() {
  ++at_;
  waiting_ = Waiting::kStep;
  stage_.post_step();
}

}  // namespace orvanta::shell::stand_in
