/*
 * Builds ReadableFile on File: open wraps a File opened for reading, and metadata keeps only the
 * kind and size from its info.
 */
#include "platform/readable_file.hpp"

namespace orvanta::platform {

Result<ReadableFile, int> ReadableFile::open(std::string_view path) {
  ASSIGN_OR_RETURN(File file, File::open_for_reading(path));
  return ReadableFile(std::move(file));
}

Result<EntryMetadata, int> ReadableFile::metadata() const {
  ASSIGN_OR_RETURN(const FileInfo info, file_.info());
  EntryMetadata metadata;
  metadata.kind = info.kind;
  metadata.size = info.size;
  return metadata;
}

}  // namespace orvanta::platform
