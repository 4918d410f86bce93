// Reading one folder's entries as the folder itself reports them: names and kinds, without
// opening the entries or following links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/file.hpp"
#include "platform/file_probe.hpp"

namespace orvanta::platform {

// An open listing of one folder. Entries come in the order the file system gives them, without
// "." and "..".
class FolderListing {
 public:
  // Opens the folder at `path`. With `follow_link` false a link there is refused (the system's
  // error for it) rather than entered. The error is the system's description.
  static Result<FolderListing> open(std::string_view path, bool follow_link);
  // A listing of a folder already open (which stays open on its own); the system's error number.
  static Result<FolderListing, int> of(const Folder& folder);

  FolderListing(FolderListing&&) noexcept;
  FolderListing& operator=(FolderListing&&) noexcept;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing();

  // The next entry, or none at the end of the listing (or once reading it fails). An entry
  // whose kind cannot be read is skipped.
  std::optional<ListedEntry> next();
  // When reading the listing failed before its end (the entries given are not all there are), the
  // system's error number; else 0.
  int failure() const;

  // The entry `name` of this folder itself, a link not followed.
  Result<FileInfo, int> entry_info(std::string_view name) const;
  // The folder `name` of this folder, a link there refused.
  Result<Folder, int> open_folder(std::string_view name) const;

  // The metadata of one entry of a folder opened by its path, not following a link: the entry
  // itself. A listing of an open folder tells an entry with entry_info.
  ProbeResult entry_metadata(std::string_view name) const;

 private:
  struct Handle;
  explicit FolderListing(Handle* handle);
  Handle* handle_ = nullptr;
};

// Creates the folder at `path` with every missing folder above it; an existing folder is no
// error. The error is the system's description.
Status<> create_folders(std::string_view path);

}  // namespace orvanta::platform
