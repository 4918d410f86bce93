// Plays the stand-in runtime's script: one command at a time, each from the UI thread's message
// loop, never blocking it. A command naming a view waits until that view has loaded a page;
// sleeps and waits for replies run on a timer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "webview2_stand_in_script.hpp"

namespace orvanta::shell::stand_in {

// What the player acts on: the runtime's views, its log, its loop and its one timer.
class Stage {
 public:
  virtual ~Stage() = default;
  virtual bool loaded(int view) const = 0;
  virtual int replies(int view) const = 0;
  virtual void run(const Command& command) = 0;  // post, post-from, navigate-page, new-window, request
  virtual void log(const std::string& line) = 0;
  virtual void post_step() = 0;          // calls Player::step from the loop, soon
  virtual void start_timer(int ms) = 0;  // calls Player::timer_fired from the loop after `ms`
  virtual void stop_timer() = 0;
};

class Player {
 public:
  Player(std::vector<Command> commands, Stage& stage) : commands_(std::move(commands)), stage_(stage) {}

  // Plays the next command, or waits for what it needs.
  void step();
  // A view loaded a page or had a reply: what the player waits for may have come.
  void poke();
  void timer_fired();

 private:
  enum class Waiting { kNothing, kStep, kView, kReplies, kSleep };
  void next();

  std::vector<Command> commands_;
  Stage& stage_;
  std::size_t at_ = 0;
  Waiting waiting_ = Waiting::kNothing;
};

}  // namespace orvanta::shell::stand_in
