#include "platform/file_probe.hpp"

namespace orvanta::platform {

bool is_regular_file(const FileProbe& probe, std::string_view path) {
  const ProbeResult followed = probe.metadata(path);
  if (followed.ok()) return followed->kind == EntryKind::File && !followed->is_link;
  if (followed.error() != kErrorCantAccessFile) return false;
  // Only Windows reports this error, and only Windows entries are reparse points.
  const ProbeResult own = probe.link_metadata(path);
  return own.ok() && own->is_reparse_point() && !own->is_link && own->kind == EntryKind::File;
}

}  // namespace orvanta::platform
