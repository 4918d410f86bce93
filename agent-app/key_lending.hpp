// Spare key codes (key codes the keyboard gives no symbol) lent to the characters the keyboard
// lacks, shared by all of the screen's input connections.
//
// A program turns a key press into a character with the keyboard mapping it holds when it takes
// the press from its queue, and it fetches the mapping again whenever the mapping has changed, in
// its own time. A key whose mapping changes while a press of it still waits in some program's
// queue reaches that program as another character, or as none. So a lent key keeps its character
// until no press of it has come for kQuiet; only then is it lent to another character or given
// back (left without symbols again).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace orvanta::shell {

class KeyLending {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuiet{1000};

  struct Loan {
    std::uint8_t key = 0;
    std::uint32_t symbol = 0;
    bool operator==(const Loan&) const = default;
  };

  // What to do for a character the keyboard lacks.
  struct Taken {
    std::vector<Loan> loans;                      // keys to map now, the needed character's first
    std::optional<Clock::time_point> wait_until;  // or: no key is free before then
    // Neither: the keyboard has no spare key at all.
  };

  // What an input connection has just read of the keyboard: the key codes without any symbol,
  // and the first symbol of any key code. A loan whose key carries something else now (another
  // program changed it) is forgotten, once it is quiet.
  void read_keyboard(std::vector<std::uint8_t> empty,
                     const std::function<std::uint32_t(std::uint8_t)>& symbol_of, Clock::time_point now);

  // Whether `key` is one of the lent keys (which only this lending presses).
  bool is_lent(std::uint8_t key) const;

  // The lent key that carries `symbol`, marked as pressed at `now`; nothing when no key carries it
  // or its key is being changed.
  std::optional<std::uint8_t> press_lent(std::uint32_t symbol, Clock::time_point now);

  // Keys for `symbols`: the first is needed now, the others are lent ahead while free keys last
  // (symbols already lent are passed over). A key is taken from those never lent, from the
  // highest key code down, else the lent key pressed longest ago if it has been quiet for kQuiet.
  // The taken keys are the caller's to change until it reports `mapped`.
  Taken take(std::span<const std::uint32_t> symbols, Clock::time_point now);

  // The taken keys carry their symbols on the X server since `now`; or, when not `changed`, the
  // change failed and the keys are not used again.
  void mapped(const std::vector<Loan>& loans, bool changed, Clock::time_point now);

  // The loans quiet for kQuiet, taken for giving back; `given_back` once the X server has them
  // back without symbols (`changed`), or not.
  std::vector<Loan> take_quiet(Clock::time_point now);
  void given_back(const std::vector<Loan>& loans, bool changed);

  bool any_lent() const;

 private:
  struct Entry {
    Loan loan;
    Clock::time_point pressed;
    bool busy = false;  // being changed by whoever took it
  };
  Entry* entry_locked(std::uint8_t key);

  mutable std::mutex mutex_;        // held only to read or change the two below
  std::vector<std::uint8_t> free_;  // spare key codes not lent, in ascending order
  std::vector<Entry> lent_;
};

}  // namespace orvanta::shell
