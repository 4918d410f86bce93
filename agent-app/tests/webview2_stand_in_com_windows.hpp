// The stand-in runtime's COM plumbing: reference counting and QueryInterface for its objects,
// the lists of handlers its events call, and the UTF-16 texts it hands out.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "com_windows.hpp"
#include "webview2_windows.hpp"

namespace orvanta::shell::stand_in {

// An out parameter's value, when the caller gave somewhere to put it.
template <typename T, typename Value>
HRESULT give(const Value& value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// A new reference for an out parameter.
template <typename T>
T* share(const ComRef<T>& ref) {
  return ComRef<T>(ref).detach();
}

// One object implementing `Interface`; QueryInterface answers IUnknown and the ids of `Answers`
// (the interface and those it derives from). It starts with one reference.
template <typename Interface, typename... Answers>
class Com : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (id == IID_IUnknown || ((id == Answers::iid) || ...)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  Com() = default;
  virtual ~Com() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// A new object of type T, owned by the reference returned.
template <typename T, typename... Arguments>
ComRef<T> make(Arguments&&... arguments) {
  ComRef<T> made;
  made.attach(new T(std::forward<Arguments>(arguments)...));
  return made;
}

// The handlers added to one event, called in the order they were added.
template <typename Handler>
class Handlers {
 public:
  HRESULT add(Handler* handler, webview2::EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = ++last_token_;
    handlers_.emplace_back(token->value, ComRef<Handler>(handler));
    return S_OK;
  }
  HRESULT remove(webview2::EventRegistrationToken token) {
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  void clear() { handlers_.clear(); }
  // Calls each handler with `arguments`; a handler that adds or removes handlers changes the
  // next raising, not this one.
  template <typename... Arguments>
  void raise(Arguments... arguments) const {
    const std::vector<std::pair<std::int64_t, ComRef<Handler>>> now = handlers_;
    for (const auto& entry : now) entry.second->Invoke(arguments...);
  }

 private:
  std::vector<std::pair<std::int64_t, ComRef<Handler>>> handlers_;
  std::int64_t last_token_ = 0;
};

// UTF-8 text as a UTF-16 string the caller frees with CoTaskMemFree, as COM getters hand out.
HRESULT hand_out(const std::string& text, LPWSTR* out);

// A UTF-16 parameter as UTF-8; null reads as empty.
inline std::string from_wide(LPCWSTR text) { return text == nullptr ? std::string() : utf8_from_wide(text); }

}  // namespace orvanta::shell::stand_in
