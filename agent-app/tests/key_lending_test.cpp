// Which spare key a character the keyboard lacks is typed on, and when a lent key may change:
// never while a press of it may still wait in a program's queue.
#include "key_lending.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;
using Loan = KeyLending::Loan;
using Clock = KeyLending::Clock;

const Clock::time_point t0 = Clock::now();
constexpr std::uint32_t kZhe = 0x1000416;
constexpr std::uint32_t kZe = 0x1000417;
constexpr std::uint32_t kI = 0x1000418;

// A lending that has read a keyboard whose spare keys are `spare`.
void read(KeyLending& lending, std::vector<std::uint8_t> spare,
          const std::map<std::uint8_t, std::uint32_t>& has = {}, Clock::time_point now = t0) {
  lending.read_keyboard(
      std::move(spare),
      [&](std::uint8_t key) {
        const auto found = has.find(key);
        return found == has.end() ? 0u : found->second;
      },
      now);
}

TEST(KeyLending, FreeKeysAreLentFromTheHighestDownWithTheUpcomingCharactersAhead) {
  KeyLending lending;
  read(lending, {200, 90, 250});
  const std::uint32_t wanted[] = {kZhe, kZe, kZhe, kI};
  const KeyLending::Taken taken = lending.take(wanted, t0);
  EXPECT_EQ(taken.loans, (std::vector<Loan>{{250, kZhe}, {200, kZe}, {90, kI}}));
  EXPECT_FALSE(taken.wait_until);
  // Taken keys are not pressed until the caller has mapped them.
  EXPECT_EQ(lending.press_lent(kZhe, t0), std::nullopt);
  lending.mapped(taken.loans, true, t0);
  EXPECT_EQ(lending.press_lent(kZhe, t0 + 1ms), 250);
  EXPECT_TRUE(lending.is_lent(200));
  EXPECT_FALSE(lending.is_lent(201));
}

TEST(KeyLending, ALentKeyChangesOnlyOnceQuiet) {
  struct Case {
    const char* what;
    std::chrono::milliseconds since_press;
    bool lent_again;
  };
  for (const Case& c : {Case{"just pressed", 0ms, false}, Case{"pressed a moment ago", 999ms, false},
                        Case{"quiet", 1000ms, true}}) {
    SCOPED_TRACE(c.what);
    KeyLending lending;
    read(lending, {100, 101});
    const std::uint32_t first[] = {kZhe, kZe};
    lending.mapped(lending.take(first, t0).loans, true, t0);
    ASSERT_EQ(lending.press_lent(kZe, t0 + 500ms), 100);
    ASSERT_EQ(lending.press_lent(kZhe, t0 + 500ms), 101);
    const Clock::time_point now = t0 + 500ms + c.since_press;
    const std::uint32_t next[] = {kI};
    const KeyLending::Taken taken = lending.take(next, now);
    if (c.lent_again) {
      ASSERT_EQ(taken.loans.size(), 1u);
      EXPECT_EQ(taken.loans[0].symbol, kI);
    } else {
      EXPECT_TRUE(taken.loans.empty());
      EXPECT_EQ(taken.wait_until, t0 + 500ms + KeyLending::kQuiet);
    }
    // Given back only when quiet, and then free again.
    const std::vector<Loan> quiet = lending.take_quiet(now);
    EXPECT_EQ(quiet.size(), c.lent_again ? 1u : 0u);
    lending.given_back(quiet, true);
  }
}

TEST(KeyLending, AKeyboardWithoutSpareKeysLendsNothingAndSaysSo) {
  KeyLending lending;
  read(lending, {});
  const std::uint32_t wanted[] = {kZhe};
  const KeyLending::Taken taken = lending.take(wanted, t0);
  EXPECT_TRUE(taken.loans.empty());
  EXPECT_FALSE(taken.wait_until);
}

TEST(KeyLending, KeysGivenBackOrChangedByAnotherProgramAreFreeOrForgotten) {
  KeyLending lending;
  read(lending, {10, 11});
  const std::uint32_t wanted[] = {kZhe, kZe};
  lending.mapped(lending.take(wanted, t0).loans, true, t0);
  // Key 11 (Ж) was changed by another program; key 10 (З) still carries ours.
  const Clock::time_point later = t0 + 2s;
  read(lending, {}, {{11, 0x61}, {10, kZe}}, later);
  EXPECT_FALSE(lending.is_lent(11));
  EXPECT_EQ(lending.press_lent(kZe, later), 10);
  const std::vector<Loan> quiet = lending.take_quiet(later + 2s);
  EXPECT_EQ(quiet, (std::vector<Loan>{{10, kZe}}));
  lending.given_back(quiet, true);
  EXPECT_FALSE(lending.any_lent());
  const std::uint32_t again[] = {kI};
  EXPECT_EQ(lending.take(again, later + 2s).loans, (std::vector<Loan>{{10, kI}}));
}

}  // namespace
}  // namespace orvanta::shell
