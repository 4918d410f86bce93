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

// Propagation of errors, for functions (and, with CO_, coroutines) that return a Result or a
// Status whose error type can be made from the failed expression's error:
//   TRY(expr);                      returns the error of `expr` when it failed
//   ASSIGN_OR_RETURN(decl, expr);   returns the error, else moves the value into `decl`
//                                   (a declaration such as `auto text` or an existing variable)
#define ORVANTA_RESULT_CONCAT_INNER(a, b) a##b
#define ORVANTA_RESULT_CONCAT(a, b) ORVANTA_RESULT_CONCAT_INNER(a, b)
#define ORVANTA_RESULT_TMP ORVANTA_RESULT_CONCAT(orvanta_result_, __LINE__)

#define ORVANTA_TRY_IMPL(keyword, expr)                                           \
  do {                                                                            \
    if (auto orvanta_tried = (expr); !orvanta_tried) {                            \
      keyword ::orvanta::fail(std::move(orvanta_tried).error());                  \
    }                                                                             \
  } while (false)

#define ORVANTA_ASSIGN_OR_RETURN_IMPL(keyword, tmp, decl, expr)   \
  auto tmp = (expr);                                              \
  if (!tmp) keyword ::orvanta::fail(std::move(tmp).error());      \
  decl = std::move(tmp).value()

#define TRY(expr) ORVANTA_TRY_IMPL(return, expr)
#define CO_TRY(expr) ORVANTA_TRY_IMPL(co_return, expr)
#define ASSIGN_OR_RETURN(decl, expr) ORVANTA_ASSIGN_OR_RETURN_IMPL(return, ORVANTA_RESULT_TMP, decl, expr)
#define CO_ASSIGN_OR_RETURN(decl, expr) ORVANTA_ASSIGN_OR_RETURN_IMPL(co_return, ORVANTA_RESULT_TMP, decl, expr)
