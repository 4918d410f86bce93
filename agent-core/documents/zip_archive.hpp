// Reading the entries of a ZIP archive (the container of Word files, workbooks and OpenDocument
// files) with limits, so that an archive whose entries unpack to far more than its own size (a
// ZIP bomb) fails with a clear text instead of filling the memory or the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/file.hpp"

struct zip;
struct zip_file;

namespace orvanta::documents {

struct UnpackCaps {
  std::uint64_t entry_bytes = 512ULL * 1024 * 1024;   // one entry, unpacked
  std::uint64_t total_bytes = 1024ULL * 1024 * 1024;  // every entry read from one archive
};

// The text of a missing entry, as the readers of documents report it.
inline constexpr std::string_view kEntryNotFound = "specified file not found in archive";

class ZipArchive;

// One entry being unpacked; reads stop with an error at the caps.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&&) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
  ~ZipEntryReader();

  // Up to `size` bytes; 0 at the end of the entry; or the error text.
  Result<std::size_t> read(char* buffer, std::size_t size);

 private:
  friend class ZipArchive;
  ZipEntryReader(zip_file* file, std::string name, ZipArchive* archive);
  zip_file* file_ = nullptr;
  std::string name_;
  ZipArchive* archive_ = nullptr;
  std::uint64_t unpacked_ = 0;
};

class ZipArchive {
 public:
  // Opens the archive in the regular file `file` (which the caller keeps; the archive reads a
  // duplicate of it, from its start). The error is the ZIP reader's text.
  static Result<ZipArchive> open(const platform::File& file, UnpackCaps caps = {});

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  bool has(std::string_view name) const;
  // The entry of exactly that name, to read piece by piece; kEntryNotFound when there is none.
  // The archive must outlive the reader.
  Result<ZipEntryReader> open_entry(std::string_view name);
  // The whole entry.
  Result<std::string> read_entry(std::string_view name);

 private:
  friend class ZipEntryReader;
  ZipArchive(zip* archive, UnpackCaps caps) : archive_(archive), caps_(caps) {}
  // The archive the ZIP reader opened, or its error `code` when it opened none.
  static Result<ZipArchive> opened(zip* archive, int code, UnpackCaps caps);
  zip* archive_ = nullptr;
  UnpackCaps caps_;
  std::uint64_t total_unpacked_ = 0;
};

}  // namespace orvanta::documents
