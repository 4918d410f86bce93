// A value that can be reached only while its lock is held: lock() gives a guard, and the value
// is read and changed through that guard. A function that needs the lock held takes the guard,
// so the rule is checked by the compiler rather than told in a comment. Never hold a guard across
// a wait.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace orvanta {

template <typename T>
class Locked {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) noexcept = default;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }

   private:
    friend class Locked;
    Guard(std::unique_lock<std::mutex> lock, T& value) : lock_(std::move(lock)), value_(&value) {}

    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  template <typename... Args>
  explicit Locked(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Waits for the lock.
  Guard lock() { return Guard(std::unique_lock(mutex_), value_); }

  // The guard when the lock is free at once (to measure how long others hold it), else none.
  std::optional<Guard> try_lock() {
    std::unique_lock held(mutex_, std::try_to_lock);
    if (!held.owns_lock()) return std::nullopt;
    return Guard(std::move(held), value_);
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace orvanta
