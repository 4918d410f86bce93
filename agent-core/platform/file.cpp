// The parts of File and Folder that are built on their own operations, the same on every system.
#include "platform/file.hpp"

#include <utility>
#include <vector>

#include "platform/folder_listing.hpp"
#include "platform/native_handle.hpp"

namespace orvanta::platform {
namespace {

void close_held(std::intptr_t& handle) {
  if (handle != -1) close_native_handle(std::exchange(handle, -1));
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close_held(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

File::~File() { close_held(handle_); }

Folder::Folder(Folder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    close_held(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Folder::~Folder() { close_held(handle_); }

Result<std::string, int> File::read_up_to(std::uint64_t limit, std::optional<std::uint64_t> offset) {
  std::string bytes;
  std::vector<char> buffer(64 * 1024);
  std::uint64_t at = offset.value_or(0);
  while (bytes.size() <= limit) {
    Result<std::size_t, int> got =
        offset ? read_at(at, buffer.data(), buffer.size()) : read(buffer.data(), buffer.size());
    if (!got) return fail(got.error());
    if (*got == 0) break;
    bytes.append(buffer.data(), *got);
    at += *got;
  }
  return bytes;
}

Result<std::vector<ListedEntry>, int> Folder::entries() const {
  ASSIGN_OR_RETURN(FolderListing listing, FolderListing::of(*this));
  std::vector<ListedEntry> entries;
  while (std::optional<ListedEntry> entry = listing.next()) entries.push_back(std::move(*entry));
  if (listing.failure() != 0) return fail(listing.failure());
  return entries;
}

Result<std::string, int> read_whole_file(std::string_view path, std::uint64_t limit) {
  ASSIGN_OR_RETURN(File file, File::open_for_reading(path));
  return file.read_up_to(limit);
}

}  // namespace orvanta::platform
