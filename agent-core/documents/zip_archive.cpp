/*
 * Unpacks the entries of a ZIP archive through libzip and checks two running counts against the
 * caps, one kept by each entry reader and one kept by the archive for its readers together. The
 * platform's open() passes its result through opened(); open_entry() then hands out a reader, and
 * read_entry() drains one into a string. A reader adds to the archive's total through a plain
 * pointer, so the archive must stay at the same address, not moved, while a reader is in use.
 */
#include "documents/zip_archive.hpp"

#include <zip.h>

#include <utility>

#include "platform/host_fs.hpp"

namespace orvanta::documents {
namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

std::string libzip_error(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The message belongs to `error`, so it is copied before zip_error_fini frees it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string too_large(std::string_view name, std::uint64_t cap) {
  return "the entry " + std::string(name) + " unpacks to more than " + std::to_string(cap / kMegabyte) +
         " MB";
}

}  // namespace

ZipEntryReader::ZipEntryReader(zip_file* file, std::string name, ZipArchive* archive)
    : file_(file), name_(std::move(name)), archive_(archive) {}

// The source is left with a null file, so only one of the two readers closes it.
ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      name_(std::move(other.name_)),
      archive_(other.archive_),
      unpacked_(other.unpacked_) {}

ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) zip_fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    name_ = std::move(other.name_);
    archive_ = other.archive_;
    unpacked_ = other.unpacked_;
  }
  return *this;
}

ZipEntryReader::~ZipEntryReader() {
  if (file_ != nullptr) zip_fclose(file_);
}

Result<std::size_t> ZipEntryReader::read(char* buffer, std::size_t size) {
  const zip_int64_t got = zip_fread(file_, buffer, size);
  if (got < 0) return fail(std::string(zip_file_strerror(file_)));
  const auto count = static_cast<std::uint64_t>(got);
  // The size an archive states may be absent or wrong, so the bytes really unpacked are counted.
  // Reaching a cap exactly passes: with the default caps two entries of 512 MB fill the total of
  // 1024 MB, and the next byte from a third fails.
  unpacked_ += count;
  archive_->total_unpacked_ += count;
  if (unpacked_ > archive_->caps_.entry_bytes) return fail(too_large(name_, archive_->caps_.entry_bytes));
  if (archive_->total_unpacked_ > archive_->caps_.total_bytes) {
    return fail("the archive unpacks to more than " +
                std::to_string(archive_->caps_.total_bytes / kMegabyte) + " MB");
  }
  return static_cast<std::size_t>(count);
}

Result<ZipArchive> ZipArchive::opened(zip* archive, int code, UnpackCaps caps) {
  if (archive == nullptr) return fail(libzip_error(code));
  return ZipArchive(archive, caps);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      caps_(other.caps_),
      total_unpacked_(other.total_unpacked_) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
    caps_ = other.caps_;
    total_unpacked_ = other.total_unpacked_;
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipArchive::has(std::string_view name) const {
  return zip_name_locate(archive_, std::string(name).c_str(), 0) >= 0;
}

Result<ZipEntryReader> ZipArchive::open_entry(std::string_view name) {
  const std::string entry(name);
  const zip_int64_t index = zip_name_locate(archive_, entry.c_str(), 0);
  if (index < 0) return fail(std::string(kEntryNotFound));
  zip_stat_t stat;
  zip_stat_init(&stat);
  // An entry that states too large a size fails before any unpacking; one without a stated size
  // goes on and is held by the counts in read().
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > caps_.entry_bytes) {
    return fail(too_large(name, caps_.entry_bytes));
  }
  zip_file* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return fail(std::string(zip_strerror(archive_)));
  return ZipEntryReader(file, entry, this);
}

Result<std::string> ZipArchive::read_entry(std::string_view name) {
  ASSIGN_OR_RETURN(ZipEntryReader reader, open_entry(name));
  std::string content;
  constexpr std::size_t kChunk = 256 * 1024;
  for (;;) {
    const std::size_t old_size = content.size();
    content.resize(old_size + kChunk);
    ASSIGN_OR_RETURN(std::size_t got, reader.read(content.data() + old_size, kChunk));
    // A read may give less than a chunk, so the string is cut back to the bytes received; the last
    // read gives 0 and takes its whole chunk off again.
    content.resize(old_size + got);
    if (got == 0) return content;
  }
}

}  // namespace orvanta::documents
