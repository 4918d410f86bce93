#include <windows.h>

#include <utility>

#include "base/error_text_windows.hpp"
#include "base/wide_text_windows.hpp"
#include "instance_lock.hpp"

namespace orvanta::shell {

struct InstanceLock::Held {
  explicit Held(HANDLE opened) : file(opened) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Closing the file releases the lock; so does the end of the process.
  ~Held() { ::CloseHandle(file); }
  HANDLE file;
};

InstanceLock::InstanceLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;

LockOutcome lock_file(const std::string& path) {
  // Write access, created when missing and never emptied, shared for reading, writing and deleting;
  // without security attributes the handle is not inherited.
  const HANDLE file = ::CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return LockFailure{"The lock file " + path + " could not be opened: " + last_error_text()};
  }
  auto held = std::make_unique<InstanceLock::Held>(file);
  // The whole file, whatever its size: from offset 0, 2^64 - 1 bytes.
  OVERLAPPED from_start{};
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &from_start)) {
    return InstanceLock(std::move(held));
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return LockHeldElsewhere{};
  return LockFailure{"The lock file " + path + " could not be locked: " + windows_error_text(error)};
}

}  // namespace orvanta::shell
