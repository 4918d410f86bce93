// The stand-in runtime's own module, where its window classes are registered.
#pragma once

#include <windows.h>

namespace orvanta::shell::stand_in {

inline HINSTANCE this_module() {
  static const HMODULE module = [] {
    HMODULE found = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&this_module), &found);
    return found;
  }();
  return module;
}

}  // namespace orvanta::shell::stand_in
