// The handles behind platform::File and platform::Folder, for the Windows backends alone
// (*_windows.cpp files) that hand them to the system or to a library; and the opens below an open
// folder that keep a folder's entries reached through that folder itself.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "platform/file.hpp"
#include "platform/unique_handle_windows.hpp"

namespace orvanta::platform {

struct NativeHandles {
  static HANDLE handle(const File& file) { return reinterpret_cast<HANDLE>(file.handle_); }
  static HANDLE handle(const Folder& folder) { return reinterpret_cast<HANDLE>(folder.handle_); }
  // A File or Folder holds -1 (INVALID_HANDLE_VALUE) when it holds nothing.
  static std::intptr_t held(UniqueHandle handle) {
    HANDLE raw = handle.release();
    return raw == nullptr ? -1 : reinterpret_cast<std::intptr_t>(raw);
  }
  static File adopt_file(UniqueHandle handle) { return File(held(std::move(handle))); }
  static Folder adopt_folder(UniqueHandle handle) { return Folder(held(std::move(handle))); }
  static UniqueHandle release(File& file) {
    return UniqueHandle(reinterpret_cast<HANDLE>(std::exchange(file.handle_, -1)));
  }
  static UniqueHandle release(Folder& folder) {
    return UniqueHandle(reinterpret_cast<HANDLE>(std::exchange(folder.handle_, -1)));
  }
};

inline HANDLE handle_of(const File& file) { return NativeHandles::handle(file); }
inline HANDLE handle_of(const Folder& folder) { return NativeHandles::handle(folder); }
inline File adopt_file(UniqueHandle handle) { return NativeHandles::adopt_file(std::move(handle)); }
inline Folder adopt_folder(UniqueHandle handle) { return NativeHandles::adopt_folder(std::move(handle)); }
// Takes the handle out of `file`, which is left closed.
inline UniqueHandle release_handle(File& file) { return NativeHandles::release(file); }
inline UniqueHandle release_folder_handle(Folder& folder) { return NativeHandles::release(folder); }

// The calling thread's last Windows error, as the error number of a Result.
inline int last_error_code() { return static_cast<int>(::GetLastError()); }

// The access, share mode and flags every file handle of the agent is opened with: the file may be
// read, written, renamed and removed by others meanwhile, as on POSIX.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr DWORD kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The path text as Windows takes it: UTF-16, or ERROR_INVALID_NAME for an empty text or one
// holding a NUL (the system would cut the name there).
Result<std::wstring, int> wide_path(std::string_view path);

// A FILETIME's count of 100-nanosecond ticks since 1601 as a time point.
std::chrono::system_clock::time_point time_of_file_time(std::uint64_t ticks);

// What the open handle is.
Result<FileInfo, int> info_of_handle(HANDLE handle);

// The reparse tag of the open handle (opened without following a reparse point); 0 when it is
// none.
std::uint32_t reparse_tag_of(HANDLE handle);

// A reparse point that stands for another name (a symbolic link, a junction).
inline bool is_name_surrogate(std::uint32_t tag) { return (tag & 0x20000000u) != 0; }

// How an open below a folder treats the entry.
enum class BelowFolder { OpenFile, OpenFolder, OpenEntry, CreateFile, CreateFolder };

// Opens the entry `name` (one component: no separator, no ':', not "." or "..") of the open
// folder `folder` through the folder's handle itself, never following a reparse point at `name`.
// OpenFile and OpenFolder refuse a link there (ERROR_CANT_RESOLVE_FILENAME), OpenFolder a file
// (ERROR_DIRECTORY); OpenFile opens a folder too, as POSIX does (reading it fails). A reparse
// point that stands for no other name (a cloud placeholder) is opened as what it presents. The
// Create kinds refuse any entry already there (ERROR_ALREADY_EXISTS).
Result<UniqueHandle, int> open_below(HANDLE folder, std::string_view name, BelowFolder how,
                                     ACCESS_MASK access);

// Renames the entry open in `entry` (with DELETE access) to `to`, one component of the open folder
// `folder`, replacing a file or a link there.
Status<int> rename_handle(HANDLE entry, HANDLE folder, std::string_view to);

// Removes the entry open in `entry` (with DELETE access) once its last handle is closed.
Status<int> remove_on_close(HANDLE entry);

// The canonical path of the open handle, without the "\\?\" prefix where the path can go without
// it.
Result<std::string, int> final_path_of(HANDLE handle);

}  // namespace orvanta::platform
