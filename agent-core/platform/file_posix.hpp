// The descriptors behind platform::File and platform::Folder, for the POSIX backends alone
// (*_posix.cpp files) that hand them to the system or to a library.
#pragma once

#include <sys/stat.h>

#include "platform/file.hpp"
#include "platform/unique_fd.hpp"

#include <string_view>
#include <utility>

namespace orvanta::platform {

struct NativeHandles {
  static int descriptor(const File& file) { return static_cast<int>(file.handle_); }
  static int descriptor(const Folder& folder) { return static_cast<int>(folder.handle_); }
  static File adopt_file(UniqueFd fd) { return File(fd.release()); }
  static Folder adopt_folder(UniqueFd fd) { return Folder(fd.release()); }
  static UniqueFd release(File& file) { return UniqueFd(static_cast<int>(std::exchange(file.handle_, -1))); }
};

inline int descriptor_of(const File& file) { return NativeHandles::descriptor(file); }
inline int descriptor_of(const Folder& folder) { return NativeHandles::descriptor(folder); }
inline File adopt_file(UniqueFd fd) { return NativeHandles::adopt_file(std::move(fd)); }
inline Folder adopt_folder(UniqueFd fd) { return NativeHandles::adopt_folder(std::move(fd)); }
// Takes the descriptor out of `file`, which is left closed.
inline UniqueFd release_descriptor(File& file) { return NativeHandles::release(file); }

// What a stat call found, in our own terms.
EntryKind entry_kind_of(mode_t mode);
FileInfo file_info_of(const struct stat& status);

// The folder `name` of the open folder `folder_fd`, and that entry itself, links not followed.
Result<Folder, int> open_folder_at(int folder_fd, std::string_view name);
Result<FileInfo, int> folder_entry_info(int folder_fd, std::string_view name);

// Writes all of `bytes` to `fd`, resuming after interruptions; 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);

}  // namespace orvanta::platform
