// Value-or-error returns in the manner of std::expected, usable by every compiler the project
// builds with (the fuzz build uses a clang that cannot see libstdc++'s <expected>).
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvanta {

// The error side of a Result, built with `fail(...)`.
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}
inline Failure<std::string> fail(const char* error) { return {std::string(error)}; }

// Result<T, E>: either a T or an E. Errors are plain values (mostly English sentences).
template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <typename F, typename = std::enable_if_t<std::is_constructible_v<E, F>>>
  Result(Failure<F> failure) : data_(std::in_place_index<1>, E(std::move(failure.error))) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(data_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(data_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(data_));
  }

 private:
  std::variant<T, E> data_;
};

// Success without a value.
struct Done {
  bool operator==(const Done&) const = default;
};

// Status<E>: success, or an error.
template <typename E = std::string>
using Status = Result<Done, E>;

inline constexpr Done done{};

}  // namespace orvanta
