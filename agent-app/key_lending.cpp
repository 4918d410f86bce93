#include "key_lending.hpp"

#include <algorithm>

namespace orvanta::shell {

namespace {

bool quiet(KeyLending::Clock::time_point pressed, KeyLending::Clock::time_point now) {
  return now - pressed >= KeyLending::kQuiet;
}

}  // namespace

KeyLending::Entry* KeyLending::entry_locked(std::uint8_t key) {
  const auto found =
      std::find_if(lent_.begin(), lent_.end(), [&](const Entry& e) { return e.loan.key == key; });
  return found == lent_.end() ? nullptr : &*found;
}

void KeyLending::read_keyboard(std::vector<std::uint8_t> empty,
                               const std::function<std::uint32_t(std::uint8_t)>& symbol_of,
                               Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::erase_if(lent_, [&](const Entry& e) {
    return !e.busy && quiet(e.pressed, now) && symbol_of(e.loan.key) != e.loan.symbol;
  });
  std::erase_if(empty, [&](std::uint8_t key) { return entry_locked(key) != nullptr; });
  std::sort(empty.begin(), empty.end());
  free_ = std::move(empty);
}

bool KeyLending::is_lent(std::uint8_t key) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lent_.begin(), lent_.end(), [&](const Entry& e) { return e.loan.key == key; });
}

std::optional<std::uint8_t> KeyLending::press_lent(std::uint32_t symbol, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  for (Entry& e : lent_) {
    if (e.loan.symbol != symbol || e.busy) continue;
    e.pressed = now;
    return e.loan.key;
  }
  return std::nullopt;
}

KeyLending::Taken KeyLending::take(std::span<const std::uint32_t> symbols, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Taken taken;
  const auto carried = [&](std::uint32_t symbol) {
    return std::any_of(lent_.begin(), lent_.end(), [&](const Entry& e) { return e.loan.symbol == symbol; }) ||
           std::any_of(taken.loans.begin(), taken.loans.end(),
                       [&](const Loan& l) { return l.symbol == symbol; });
  };
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const std::uint32_t symbol = symbols[i];
    if (i > 0 && carried(symbol)) continue;
    if (!free_.empty()) {
      const std::uint8_t key = free_.back();
      free_.pop_back();
      lent_.push_back({{key, symbol}, now, true});
      taken.loans.push_back({key, symbol});
      continue;
    }
    if (i > 0) break;  // lent ahead only while never-lent keys last
    Entry* oldest = nullptr;
    for (Entry& e : lent_) {
      if (!e.busy && (oldest == nullptr || e.pressed < oldest->pressed)) oldest = &e;
    }
    if (oldest != nullptr && quiet(oldest->pressed, now)) {
      oldest->loan.symbol = symbol;
      oldest->busy = true;
      taken.loans.push_back(oldest->loan);
    } else if (oldest != nullptr) {
      taken.wait_until = oldest->pressed + kQuiet;
    } else if (!lent_.empty()) {
      // Every lent key is being changed by another connection: look again shortly.
      taken.wait_until = now + kQuiet / 20;
    }
    break;
  }
  return taken;
}

void KeyLending::mapped(const std::vector<Loan>& loans, bool changed, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  for (const Loan& loan : loans) {
    if (!changed) {
      std::erase_if(lent_, [&](const Entry& e) { return e.loan.key == loan.key; });
      continue;
    }
    if (Entry* e = entry_locked(loan.key)) {
      e->busy = false;
      e->pressed = now;
    }
  }
}

std::vector<KeyLending::Loan> KeyLending::take_quiet(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<Loan> loans;
  for (Entry& e : lent_) {
    if (e.busy || !quiet(e.pressed, now)) continue;
    e.busy = true;
    loans.push_back(e.loan);
  }
  return loans;
}

void KeyLending::given_back(const std::vector<Loan>& loans, bool changed) {
  std::lock_guard lock(mutex_);
  for (const Loan& loan : loans) {
    std::erase_if(lent_, [&](const Entry& e) { return e.loan.key == loan.key; });
    if (changed) free_.insert(std::upper_bound(free_.begin(), free_.end(), loan.key), loan.key);
  }
}

bool KeyLending::any_lent() const {
  std::lock_guard lock(mutex_);
  return !lent_.empty();
}

}  // namespace orvanta::shell
