#include "platform/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/file_posix.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::platform {
struct FolderListing::Handle {
  DIR* dir = nullptr;
  std::string path;  // empty for the listing of an open folder
  int failure = 0;
};

Result<FolderListing> FolderListing::open(std::string_view path, bool follow_link) {
  if (path.find('\0') != std::string_view::npos) return fail(os_error_text(EINVAL));
  const std::string system_path(path);
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!follow_link) flags |= O_NOFOLLOW;
  UniqueFd fd(::open(system_path.c_str(), flags));
  if (!fd) return fail(os_error_text(errno));
  DIR* dir = ::fdopendir(fd.get());
  if (dir == nullptr) return fail(os_error_text(errno));
  fd.release();  // the listing owns it now
  return FolderListing(new Handle{dir, system_path});
}

Result<FolderListing, int> FolderListing::of(const Folder& folder) {
  // The listing reads through a descriptor of its own, so that the folder's stays as it is.
  UniqueFd fd(::fcntl(descriptor_of(folder), F_DUPFD_CLOEXEC, 0));
  if (!fd) return fail(errno);
  DIR* dir = ::fdopendir(fd.get());
  if (dir == nullptr) return fail(errno);
  fd.release();  // the listing owns it now
  return FolderListing(new Handle{dir, std::string()});
}

FolderListing::~FolderListing() {
  if (handle_ == nullptr) return;
  ::closedir(handle_->dir);
  delete std::exchange(handle_, nullptr);
}

std::optional<ListedEntry> FolderListing::next() {
  if (handle_ == nullptr) return std::nullopt;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle_->dir);
    if (entry == nullptr) {
      handle_->failure = errno;
      return std::nullopt;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    ListedEntry listed{std::string(name), EntryKind::Other, false};
    switch (entry->d_type) {
      case DT_REG: listed.kind = EntryKind::File; break;
      case DT_DIR: listed.kind = EntryKind::Folder; break;
      case DT_LNK: listed.is_link = true; break;
      case DT_UNKNOWN: {
        // Some file systems do not say; ask the entry itself, without following a link.
        struct stat info {};
        if (::fstatat(::dirfd(handle_->dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        listed.kind = entry_kind_of(info.st_mode);
        listed.is_link = S_ISLNK(info.st_mode);
        break;
      }
      default: break;
    }
    return listed;
  }
}

int FolderListing::failure() const { return handle_ == nullptr ? 0 : handle_->failure; }

Result<FileInfo, int> FolderListing::entry_info(std::string_view name) const {
  if (handle_ == nullptr) return fail(EBADF);
  return folder_entry_info(::dirfd(handle_->dir), name);
}

Result<Folder, int> FolderListing::open_folder(std::string_view name) const {
  if (handle_ == nullptr) return fail(EBADF);
  return open_folder_at(::dirfd(handle_->dir), name);
}

ProbeResult FolderListing::entry_metadata(std::string_view name) const {
  if (handle_ == nullptr) return fail(EBADF);
  return host_file_probe().link_metadata(join_path(handle_->path, name));
}

Status<> create_folders(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(os_error_text(EINVAL));
  std::string built;
  std::size_t pos = 0;
  // Each prefix that ends before a separator, then the whole path.
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    built.assign(path.substr(0, slash));
    pos = slash + 1;
    if (built.empty() || built.back() == '/') continue;
    if (::mkdir(built.c_str(), 0777) == 0 || errno == EEXIST) continue;
    return fail(os_error_text(errno));
  }
  struct stat info {};
  if (::stat(std::string(path).c_str(), &info) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(info.st_mode)) return fail(os_error_text(ENOTDIR));
  return done;
}

}  // namespace orvanta::platform
