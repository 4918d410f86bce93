#include "agent/screen_call.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/call_gates.hpp"
#include "agent/tests/agent_test_support.hpp"
#include "agent/tests/screen_test_support.hpp"
#include "base/text.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"

namespace orvanta::agent {

using screen::Click;
using screen::MouseButton;
using screen::Move;
using screen::ScreenAction;
using screen::ScreenCapture;
using screen::ScreenSize;
using screen::StopCheck;
using screen::Type;
using state::State;
using state::update_state;
using testing::FakeScreen;

namespace {

using json::Json;
using namespace std::chrono_literals;

// A gate the fake screen's work waits at until the test opens it.
class Latch {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

class ScreenCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_shared<FakeScreen>();
    AgentConfig settings = harness.config();
    settings.screen = screen;
    settings.screen_settle = 5ms;
    agent = harness.make_agent(std::move(settings));
    switches(false, true);
  }

  void switches(bool paused, bool screen_control) {
    update_state(agent->store, [&](State& state) {
      state.paused = paused;
      state.screen_control = screen_control;
    });
  }

  Result<Json> call(std::optional<Json> args) {
    return harness.run(screen_call_gate(*agent, std::move(args)));
  }

  // Starts a call as its own task; its answer arrives in the future.
  std::future<Result<Json>> start(Json args, async::TaskHandle* handle = nullptr) {
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    std::future<Result<Json>> future = answer->get_future();
    auto task = [](Agent* target, Json call_args,
                   std::shared_ptr<std::promise<Result<Json>>> out) -> async::Task<void> {
      Result<Json> outcome = co_await screen_call_gate(*target, std::move(call_args));
      out->set_value(std::move(outcome));
    };
    async::TaskHandle started = async::spawn(agent->executor, task(agent.get(), std::move(args), answer));
    if (handle != nullptr) *handle = started;
    return future;
  }

  testing::AgentHarness harness;
  std::shared_ptr<FakeScreen> screen;
  AgentPtr agent;
};

const Json kPictureKeys =
    Json::array({"image", "mime", "width", "height", "screen_width", "screen_height", "cursor"});

TEST_F(ScreenCallTest, TheGateRefusesPausedThenSwitchedOffThenWithoutAScreen) {
  switches(true, false);
  EXPECT_EQ(call(std::nullopt).error(), kPausedSentence);
  switches(false, false);
  EXPECT_EQ(call(Json{{"action", "move"}, {"x", 1}, {"y", 1}}).error(), kScreenOffSentence);
  EXPECT_TRUE(screen->performed().empty());
  EXPECT_EQ(screen->captures(), 0);

  AgentConfig settings = harness.config();
  AgentPtr without = harness.make_agent(std::move(settings));
  update_state(without->store, [](State& state) { state.screen_control = true; });
  EXPECT_EQ(harness.run(screen_call_gate(*without, std::nullopt)).error(), kNoScreenSentence);
}

TEST_F(ScreenCallTest, AnActionIsDoneThenPicturedUnlessThePictureIsDeclined) {
  testing::LogCapture log;
  const Result<Json> clicked = call(Json{{"action", "click"}, {"x", 10}, {"y", 10}});
  ASSERT_TRUE(clicked) << clicked.error();
  std::vector<std::string> want = {"done"};
  for (const Json& key : kPictureKeys) want.push_back(key.get<std::string>());
  EXPECT_EQ(keys_of(*clicked), want);
  EXPECT_EQ(clicked->at("done"), "Clicked at 10, 10 on the screen.");
  EXPECT_EQ(clicked->at("width"), FakeScreen::kWidth);
  EXPECT_EQ(clicked->at("cursor"), Json::array({10, 12}));
  EXPECT_EQ(screen->performed(), (std::vector<ScreenAction>{Click{1, MouseButton::Left, 10, 10}}));
  EXPECT_EQ(screen->captures(), 1);
  const std::vector<std::string> events = log.events("screen_action");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("action=\"click\""), std::string::npos) << events[0];

  // Only the boolean false skips the picture.
  const Result<Json> declined = call(Json{{"action", "move"}, {"x", 3}, {"y", 4}, {"screenshot", false}});
  ASSERT_TRUE(declined) << declined.error();
  EXPECT_EQ(*declined, (Json{{"done", "Moved the pointer to 3, 4 on the screen."}}));
  EXPECT_EQ(screen->captures(), 1);
  for (const Json& value : {Json(true), Json("false"), Json(0), Json(nullptr)}) {
    const Result<Json> pictured = call(Json{{"action", "move"}, {"x", 3}, {"y", 4}, {"screenshot", value}});
    ASSERT_TRUE(pictured) << pictured.error();
    EXPECT_TRUE(pictured->contains("image")) << value;
  }
}

TEST_F(ScreenCallTest, AScreenshotTakesNoArgumentsAndFailuresAreAnsweredInWords) {
  const Result<Json> shot = call(std::nullopt);
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(keys_of(*shot), keys_of(Json{{"image", 0},
                                         {"mime", 0},
                                         {"width", 0},
                                         {"height", 0},
                                         {"screen_width", 0},
                                         {"screen_height", 0},
                                         {"cursor", 0}}));
  EXPECT_TRUE(screen->performed().empty());

  // Wrong arguments: nothing is done.
  EXPECT_EQ(call(Json{{"action", "click"}, {"x", 64}, {"y", 1}}).error(),
            "'x' is outside the screenshot (64 \u00d7 48): take a new screenshot.");
  EXPECT_TRUE(screen->performed().empty());

  // The backend's own sentences pass unchanged; a screen without pixels is a sentence too.
  screen->on_size = []() -> Result<ScreenSize> { return fail("The screen could not be found: gone"); };
  EXPECT_EQ(call(Json{{"action", "move"}, {"x", 1}, {"y", 1}}).error(),
            "The screen could not be found: gone");
  screen->on_size = [] { return ScreenSize{0, 0}; };
  EXPECT_EQ(call(Json{{"action", "move"}, {"x", 0}, {"y", 0}}).error(),
            "The screen has no size: the display may be off or disconnected.");
  EXPECT_TRUE(screen->performed().empty());
  screen->on_size = [] { return ScreenSize{FakeScreen::kWidth, FakeScreen::kHeight}; };

  screen->on_input = [](const ScreenAction&, const StopCheck&) -> Status<> {
    return fail("The mouse or keyboard could not be worked: no");
  };
  EXPECT_EQ(call(Json{{"action", "move"}, {"x", 1}, {"y", 1}}).error(),
            "The mouse or keyboard could not be worked: no");
  screen->on_input = [](const ScreenAction&, const StopCheck&) -> Status<> { return done; };

  // The after-picture fails: the call fails with it, although the action was done.
  screen->on_capture = [] { return FakeScreen::flat_capture(0, 0); };
  EXPECT_EQ(call(Json{{"action", "move"}, {"x", 1}, {"y", 2}}).error(),
            "The screen's picture is empty: the display may be off or disconnected.");
  EXPECT_EQ(screen->performed().back(), ScreenAction(Move{1, 2}));
  EXPECT_EQ(call(std::nullopt).error(),
            "The screen's picture is empty: the display may be off or disconnected.");
  screen->on_capture = []() -> Result<ScreenCapture> { return fail("The screen could not be captured: no"); };
  EXPECT_EQ(call(std::nullopt).error(), "The screen could not be captured: no");
}

TEST_F(ScreenCallTest, ScreenCallsWorkTheScreenOneAtATimeInArrivalOrder) {
  std::atomic<int> working{0};
  std::atomic<int> most{0};
  auto first_started = std::make_shared<Latch>();
  auto release_first = std::make_shared<Latch>();
  screen->on_input = [&, first_started, release_first](const ScreenAction& action,
                                                       const StopCheck&) -> Status<> {
    const int now = ++working;
    most = std::max(most.load(), now);
    if (std::get<Move>(action).x == 1) {
      first_started->open();
      release_first->wait();
    }
    --working;
    return done;
  };
  const auto move = [](int x) { return Json{{"action", "move"}, {"x", x}, {"y", 0}, {"screenshot", false}}; };

  // The first call is stopped while its work holds the screen: the next calls still wait for
  // that work, then go in the order they came.
  async::TaskHandle first_task;
  std::future<Result<Json>> first = start(move(1), &first_task);
  ASSERT_TRUE(first_started->wait());
  std::future<Result<Json>> second = start(move(2));
  std::this_thread::sleep_for(50ms);  // the second call is in line before the third comes
  std::future<Result<Json>> third = start(move(3));
  std::this_thread::sleep_for(50ms);
  first_task.abort();
  for (int i = 0; i < 200 && !first_task.finished(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(first_task.finished());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(screen->performed().size(), 1u);  // nobody else has touched the screen

  release_first->open();
  ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(third.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(second.get());
  EXPECT_TRUE(third.get());
  EXPECT_EQ(screen->performed(), (std::vector<ScreenAction>{Move{1, 0}, Move{2, 0}, Move{3, 0}}));
  EXPECT_EQ(most.load(), 1);
}

// The fake types one character a millisecond and asks the stop check before each.
struct SlowTyping {
  std::shared_ptr<Latch> started = std::make_shared<Latch>();
  std::shared_ptr<std::atomic<std::size_t>> typed = std::make_shared<std::atomic<std::size_t>>(0);
  std::shared_ptr<std::optional<std::string>> stopped_with = std::make_shared<std::optional<std::string>>();
  std::shared_ptr<Latch> stopped = std::make_shared<Latch>();  // opened once stopped_with is set

  Status<> operator()(const ScreenAction& action, const StopCheck& stop) const {
    const std::size_t total = text::char_count(std::get<Type>(action).text);
    for (std::size_t i = 0; i < total; ++i) {
      if (std::optional<std::string> reason = stop()) {
        *stopped_with = reason;
        stopped->open();
        return fail(std::move(*reason));
      }
      if (++*typed == 3) started->open();
      std::this_thread::sleep_for(1ms);
    }
    return done;
  }
};

TEST_F(ScreenCallTest, PausingOrTurningScreenControlOffStopsTypingBetweenCharacters) {
  const std::string text(2000, 'a');
  struct Case {
    bool paused;
    bool screen_control;
    std::string_view sentence;
  };
  for (const Case& c : {Case{true, true, kPausedSentence}, Case{false, false, kScreenOffSentence}}) {
    switches(false, true);
    SlowTyping typing;
    screen->on_input = typing;
    std::future<Result<Json>> typed = start(Json{{"action", "type"}, {"text", text}});
    ASSERT_TRUE(typing.started->wait());
    switches(c.paused, c.screen_control);
    ASSERT_EQ(typed.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(typed.get().error(), c.sentence);
    EXPECT_LT(typing.typed->load(), text.size());
  }

  // A stopped call (the cloud cancelled it, or pausing aborted it) stops its typing too.
  switches(false, true);
  SlowTyping typing;
  screen->on_input = typing;
  async::TaskHandle task;
  std::future<Result<Json>> typed = start(Json{{"action", "type"}, {"text", text}}, &task);
  ASSERT_TRUE(typing.started->wait());
  task.abort();
  ASSERT_TRUE(typing.stopped->wait());
  EXPECT_EQ(*typing.stopped_with, "The screen call was stopped.");
  EXPECT_LT(typing.typed->load(), text.size());
}

}  // namespace
}  // namespace orvanta::agent
