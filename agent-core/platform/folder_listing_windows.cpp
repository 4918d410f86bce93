// Folder listings on Windows: the entries of an open folder handle, read in batches with
// GetFileInformationByHandleEx (the attributes, the size, the time of change and, for a reparse
// point, its tag come with each name), and folders made with CreateDirectoryW.
#include "platform/folder_listing.hpp"

#include <utility>
#include <vector>

#include "base/wide_text_windows.hpp"
#include "platform/file_windows.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::platform {

struct FolderListing::Handle {
  Folder folder;     // a handle of the listing's own: its place in the folder is the listing's
  std::string path;  // empty for the listing of an open folder
  std::vector<unsigned char> batch = std::vector<unsigned char>(64 * 1024);
  std::size_t at = 0;       // the next entry in the batch
  bool have_batch = false;  // a batch is read and `at` points into it
  bool restart = true;      // the first read starts at the folder's first entry
  bool ended = false;
  int failure = 0;
};

Result<FolderListing> FolderListing::open(std::string_view path, bool follow_link) {
  Result<Folder, int> folder = Folder::open(path, follow_link);
  if (!folder) return fail(os_error_text(folder.error()));
  auto* handle = new Handle;
  handle->folder = std::move(*folder);
  handle->path = std::string(path);
  return FolderListing(handle);
}

Result<FolderListing, int> FolderListing::of(const Folder& folder) {
  ASSIGN_OR_RETURN(Folder own, folder.duplicate());
  auto* handle = new Handle;
  handle->folder = std::move(own);
  return FolderListing(handle);
}

FolderListing::~FolderListing() { delete std::exchange(handle_, nullptr); }

std::optional<ListedEntry> FolderListing::next() {
  if (handle_ == nullptr) return std::nullopt;
  Handle& listing = *handle_;
  for (;;) {
    if (listing.ended) return std::nullopt;
    if (!listing.have_batch) {
      const FILE_INFO_BY_HANDLE_CLASS kind =
          listing.restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
      listing.restart = false;
      if (!::GetFileInformationByHandleEx(handle_of(listing.folder), kind, listing.batch.data(),
                                          static_cast<DWORD>(listing.batch.size()))) {
        const DWORD error = ::GetLastError();
        listing.ended = true;
        if (error != ERROR_NO_MORE_FILES) listing.failure = static_cast<int>(error);
        return std::nullopt;
      }
      listing.at = 0;
      listing.have_batch = true;
    }
    const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing.batch.data() + listing.at);
    if (entry->NextEntryOffset == 0) {
      listing.have_batch = false;
    } else {
      listing.at += entry->NextEntryOffset;
    }
    const std::string name =
        utf8_from_wide(std::wstring_view(entry->FileName, entry->FileNameLength / sizeof(wchar_t)));
    if (name == "." || name == "..") continue;
    ListedEntry listed{name, EntryKind::Other, false};
    // For a reparse point the listing gives its tag in place of the size of extended attributes.
    const bool reparse = (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    listed.is_link = reparse && is_name_surrogate(entry->EaSize);
    if (!listed.is_link) {
      listed.kind =
          (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
    }
    return listed;
  }
}

int FolderListing::failure() const { return handle_ == nullptr ? 0 : handle_->failure; }

Result<FileInfo, int> FolderListing::entry_info(std::string_view name) const {
  if (handle_ == nullptr) return fail(static_cast<int>(ERROR_INVALID_HANDLE));
  return handle_->folder.entry_info(name);
}

Result<Folder, int> FolderListing::open_folder(std::string_view name) const {
  if (handle_ == nullptr) return fail(static_cast<int>(ERROR_INVALID_HANDLE));
  return handle_->folder.open_folder(name);
}

ProbeResult FolderListing::entry_metadata(std::string_view name) const {
  if (handle_ == nullptr) return fail(static_cast<int>(ERROR_INVALID_HANDLE));
  return host_file_probe().link_metadata(join_path(handle_->path, name));
}

Status<> create_folders(std::string_view path) {
  Result<std::wstring, int> wide = wide_path(path);
  if (!wide) return fail(os_error_text(wide.error()));
  // Each prefix that ends before a separator, then the whole path; a drive ("C:") or a share's
  // root is no folder to make, and making it fails with an error that the next step passes over.
  std::wstring built;
  for (std::size_t at = 0; at <= wide->size();) {
    std::size_t separator = wide->find_first_of(L"\\/", at);
    if (separator == std::wstring::npos) separator = wide->size();
    built.assign(*wide, 0, separator);
    at = separator + 1;
    if (built.empty() || built.back() == L'\\' || built.back() == L'/' || built.back() == L':') continue;
    if (::CreateDirectoryW(built.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) continue;
    const DWORD error = ::GetLastError();
    if (separator < wide->size() &&
        (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
         error == ERROR_BAD_NET_NAME || error == ERROR_BAD_PATHNAME))
      continue;  // a root or share part on the way: the whole path decides below
    return fail(os_error_text(static_cast<int>(error)));
  }
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(os_error_text(last_error_code()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(os_error_text(ERROR_DIRECTORY));
  return done;
}

}  // namespace orvanta::platform
