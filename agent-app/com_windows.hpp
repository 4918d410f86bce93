// COM on the program's side: ComRef, the owner of one reference to a COM object, and make_handler,
// which turns a callable into a heap object implementing one handler interface (an interface with
// one member of its own, Invoke, and a static `iid`, as in webview2_windows.hpp).
#pragma once

#include <objbase.h>
#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace orvanta::shell {

// The id of interface `T`: its static `iid`, or the system's own for the system's interfaces.
template <class T>
constexpr const IID& iid_of() {
  if constexpr (requires { T::iid; }) {
    return T::iid;
  } else {
    return __uuidof(T);
  }
}

// Holds one reference to `T` and releases it when it goes. A raw pointer given to the constructor
// is shared (AddRef); attach() takes over a reference the caller already owns; put() hands the
// empty slot to a function that returns a new reference through a `T**`.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(std::nullptr_t) {}
  explicit ComRef(T* shared) : pointer_(shared) {
    if (pointer_) pointer_->AddRef();
  }
  ComRef(const ComRef& other) : ComRef(other.pointer_) {}
  ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComRef() { reset(); }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Releases the reference held, if any.
  void reset() {
    if (T* held = std::exchange(pointer_, nullptr)) held->Release();
  }
  // Releases the reference held and takes over `owned` without adding one.
  void attach(T* owned) {
    reset();
    pointer_ = owned;
  }
  // Gives the reference up to the caller, who must release it.
  [[nodiscard]] T* detach() { return std::exchange(pointer_, nullptr); }
  // Releases the reference held and gives the slot for a function's out parameter.
  T** put() {
    reset();
    return &pointer_;
  }

  // The same object through interface `U` (empty when it has none).
  template <class U>
  ComRef<U> query() const {
    ComRef<U> result;
    if (pointer_) pointer_->QueryInterface(iid_of<U>(), reinterpret_cast<void**>(result.put()));
    return result;
  }

 private:
  T* pointer_ = nullptr;
};

namespace com_detail {

template <class Member>
struct InvokeOf;
template <class Interface, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  template <class Callable>
  class Object final : public Interface {
   public:
    explicit Object(Callable callable) : callable_(std::move(callable)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
      if (out == nullptr) return E_POINTER;
      if (IsEqualIID(wanted, __uuidof(IUnknown)) || IsEqualIID(wanted, Interface::iid)) {
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
      ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (left == 0) delete this;
      return left;
    }
    // No exception crosses into the caller, which is not C++.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
      try {
        if constexpr (std::is_void_v<std::invoke_result_t<Callable&, Args...>>) {
          callable_(args...);
          return S_OK;
        } else {
          return callable_(args...);
        }
      } catch (...) {
        return E_UNEXPECTED;
      }
    }

   private:
    std::atomic<ULONG> count_{1};
    Callable callable_;
  };
};

}  // namespace com_detail

// A new handler implementing `Interface` whose Invoke calls `callable` with Invoke's arguments and
// returns what it returns (S_OK when it returns nothing). The object lives while anyone holds a
// reference; its count is safe across threads.
template <class Interface, class Callable>
ComRef<Interface> make_handler(Callable&& callable) {
  using Object =
      typename com_detail::InvokeOf<decltype(&Interface::Invoke)>::template Object<std::decay_t<Callable>>;
  ComRef<Interface> handler;
  handler.attach(new Object(std::forward<Callable>(callable)));
  return handler;
}

}  // namespace orvanta::shell
