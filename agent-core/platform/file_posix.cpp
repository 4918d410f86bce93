/*
 * Implements File, Folder and the path functions over POSIX descriptors. A call that opens by name
 * refuses a NUL in it, holds the new descriptor in a UniqueFd and hands it on through adopt_file
 * or adopt_folder, so the descriptor has one owner at each step. Folder's calls on its entries go
 * through its own descriptor, so they keep acting on the same folder after its path is renamed.
 * Errors travel as errno values, and stat results pass through file_info_of.
 */
#include "platform/file_posix.hpp"

#include "platform/native_handle.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace orvanta::platform {
namespace {

// O_DIRECTORY makes the open itself fail on anything but a folder, so no kind check has to follow
// it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// O_NONBLOCK: a named pipe must not hold the reader at open; a regular file ignores it.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Reads errno, so it must run right after the failed call, before another call can change it.
Failure<int> last_error() { return fail(errno); }

// A name the system can take: no NUL inside (the system would cut the name there).
bool takes(std::string_view name) { return name.find('\0') == std::string_view::npos; }

Result<FileInfo, int> info_of_descriptor(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return last_error();
  return file_info_of(status);
}

Status<int> checked(int rc) {
  if (rc != 0) return last_error();
  return done;
}

}  // namespace

void close_native_handle(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

EntryKind entry_kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

FileInfo file_info_of(const struct stat& status) {
  FileInfo info;
  info.kind = entry_kind_of(status.st_mode);
  // True only for a status taken without following links (lstat, or fstatat with
  // AT_SYMLINK_NOFOLLOW); the kind is then Other.
  info.is_link = S_ISLNK(status.st_mode);
  // st_size is signed: a negative value would turn into a huge unsigned one, so it becomes 0.
  info.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  // The sum is made in nanoseconds, then cut to the clock's own tick: with a microsecond clock, 1
  // s and 1500 ns give 1000001 ticks.
  info.modified =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  info.mode = static_cast<FileMode>(status.st_mode & 07777);
  // The same two numbers file_identity gives, so identities from either source can be compared.
  info.identity =
      FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return info;
}

// --- File ---

Result<File, int> File::open_for_reading(std::string_view path) {
  if (!takes(path)) return fail(EINVAL);
  const std::string text(path);
  UniqueFd fd(::open(text.c_str(), kReadFlags));
  if (!fd) return last_error();
  return adopt_file(std::move(fd));
}

Result<File, int> File::duplicate() const {
  // The copy shares its file position with the original, so a read or rewind through one moves the
  // other. F_DUPFD_CLOEXEC is needed because a plain dup would leave the copy open across exec.
  UniqueFd fd(::fcntl(descriptor_of(*this), F_DUPFD_CLOEXEC, 0));
  if (!fd) return last_error();
  return adopt_file(std::move(fd));
}

Result<FileInfo, int> File::info() const { return info_of_descriptor(descriptor_of(*this)); }

// May return fewer bytes than asked for; 0 means the end of the file when `size` is not 0.
Result<std::size_t, int> File::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor_of(*this), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return last_error();
  }
}

Result<std::size_t, int> File::read_at(std::uint64_t offset, char* buffer, std::size_t size) const {
  for (;;) {
    // pread leaves the file position alone, so this can be mixed with read.
    const ssize_t got = ::pread(descriptor_of(*this), buffer, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return last_error();
  }
}

Status<int> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor_of(*this), bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // write may take only part: of 10 bytes with 4 taken, the next round sends the other 6. After
    // an error, the bytes already taken stay written.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return done;
}

Status<int> File::rewind() {
  if (::lseek(descriptor_of(*this), 0, SEEK_SET) < 0) return last_error();
  return done;
}

Status<int> File::flush() { return checked(::fsync(descriptor_of(*this))); }

// Descriptor 7 gives "/proc/self/fd/7", which means this file only while the descriptor stays
// open.
std::string File::own_path() const { return "/proc/self/fd/" + std::to_string(descriptor_of(*this)); }

Status<int> File::close() {
  if (handle_ < 0) return fail(EBADF);
  // The handle is cleared before close reports, so even a failed close is not repeated on a number
  // the system may have given to another file. A second call gets EBADF.
  return checked(::close(static_cast<int>(std::exchange(handle_, -1))));
}

// --- Folder ---

Result<Folder, int> Folder::open(std::string_view path, bool follow_link) {
  if (path.empty() || !takes(path)) return fail(EINVAL);
  const std::string text(path);
  // O_NOFOLLOW concerns the last component alone; links earlier in the path are still followed.
  UniqueFd fd(::open(text.c_str(), kFolderFlags | (follow_link ? 0 : O_NOFOLLOW)));
  if (!fd) return last_error();
  return adopt_folder(std::move(fd));
}

Result<Folder, int> Folder::duplicate() const {
  UniqueFd fd(::fcntl(descriptor_of(*this), F_DUPFD_CLOEXEC, 0));
  if (!fd) return last_error();
  return adopt_folder(std::move(fd));
}

Result<FileInfo, int> Folder::info() const { return info_of_descriptor(descriptor_of(*this)); }

Result<Folder, int> open_folder_at(int folder_fd, std::string_view name) {
  if (!takes(name)) return fail(EINVAL);
  const std::string text(name);
  UniqueFd fd(::openat(folder_fd, text.c_str(), kFolderFlags | O_NOFOLLOW));
  if (!fd) return last_error();
  return adopt_folder(std::move(fd));
}

Result<FileInfo, int> folder_entry_info(int folder_fd, std::string_view name) {
  if (!takes(name)) return fail(EINVAL);
  const std::string text(name);
  struct stat status {};
  if (::fstatat(folder_fd, text.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return last_error();
  return file_info_of(status);
}

Result<Folder, int> Folder::open_folder(std::string_view name) const {
  return open_folder_at(descriptor_of(*this), name);
}

Result<File, int> Folder::open_file(std::string_view name) const {
  if (!takes(name)) return fail(EINVAL);
  const std::string text(name);
  UniqueFd fd(::openat(descriptor_of(*this), text.c_str(), kReadFlags | O_NOFOLLOW));
  if (!fd) return last_error();
  return adopt_file(std::move(fd));
}

Result<File, int> Folder::create_file(std::string_view name, FileMode mode) const {
  if (!takes(name)) return fail(EINVAL);
  const std::string text(name);
  // O_EXCL fails with EEXIST when the name is taken, even by a dangling link, so an existing file
  // is never opened here. The umask still trims `mode`.
  UniqueFd fd(::openat(descriptor_of(*this), text.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       static_cast<mode_t>(mode)));
  if (!fd) return last_error();
  return adopt_file(std::move(fd));
}

Result<FileInfo, int> Folder::entry_info(std::string_view name) const {
  return folder_entry_info(descriptor_of(*this), name);
}

Status<int> Folder::make_folder(std::string_view name) const {
  if (!takes(name)) return fail(EINVAL);
  // The temporary string lives until the whole expression ends, so its pointer holds during the
  // call.
  return checked(::mkdirat(descriptor_of(*this), std::string(name).c_str(), 0777));
}

Status<int> Folder::remove_file(std::string_view name) const {
  if (!takes(name)) return fail(EINVAL);
  return checked(::unlinkat(descriptor_of(*this), std::string(name).c_str(), 0));
}

Status<int> Folder::remove_folder(std::string_view name) const {
  if (!takes(name)) return fail(EINVAL);
  // AT_REMOVEDIR makes unlinkat act as rmdir, which refuses a folder that is not empty.
  return checked(::unlinkat(descriptor_of(*this), std::string(name).c_str(), AT_REMOVEDIR));
}

Status<int> Folder::rename(std::string_view from, std::string_view to) const {
  if (!takes(from) || !takes(to)) return fail(EINVAL);
  const int fd = descriptor_of(*this);
  // One descriptor serves both sides, so relative names are both resolved from this folder. An
  // existing file at `to` is replaced in one step.
  return checked(::renameat(fd, std::string(from).c_str(), fd, std::string(to).c_str()));
}

// Syncing a file does not ensure that its name is on disk; syncing the folder covers entries
// created, renamed or removed.
Status<int> Folder::flush() const { return checked(::fsync(descriptor_of(*this))); }

// --- paths ---

Result<FileInfo, int> link_info(std::string_view path) {
  if (path.empty() || !takes(path)) return fail(EINVAL);
  struct stat status {};
  if (::lstat(std::string(path).c_str(), &status) != 0) return last_error();
  return file_info_of(status);
}

Status<int> remove_file(std::string_view path) {
  if (path.empty() || !takes(path)) return fail(EINVAL);
  return checked(::unlink(std::string(path).c_str()));
}

Status<int> remove_folder(std::string_view path) {
  if (path.empty() || !takes(path)) return fail(EINVAL);
  return checked(::rmdir(std::string(path).c_str()));
}

Status<int> rename_entry(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty() || !takes(from) || !takes(to)) return fail(EINVAL);
  return checked(::rename(std::string(from).c_str(), std::string(to).c_str()));
}

namespace file_error {
int invalid_argument() { return EINVAL; }
int not_found() { return ENOENT; }
// ENOTDIR, from a path that runs through a file, does not count as not found.
bool is_not_found(int error) { return error == ENOENT; }
int not_a_folder() { return ENOTDIR; }
int is_a_folder() { return EISDIR; }
int too_many_links() { return ELOOP; }
int too_big() { return EFBIG; }
int io() { return EIO; }
}  // namespace file_error

}  // namespace orvanta::platform
