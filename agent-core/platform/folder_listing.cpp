#include "platform/folder_listing.hpp"

#include <utility>

namespace orvanta::platform {

FolderListing::FolderListing(Handle* handle) : handle_(handle) {}

FolderListing::FolderListing(FolderListing&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
  if (this != &other) {
    this->~FolderListing();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

}  // namespace orvanta::platform
