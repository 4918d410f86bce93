/*
 * Opens an archive from a rewound duplicate of the caller's descriptor, which `copy` gives up only
 * once zip_fdopen has succeeded, so that after a failure the duplicate still has an owner to close
 * it.
 */
#include <zip.h>

#include "documents/zip_archive.hpp"
#include "platform/file_posix.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::documents {

Result<ZipArchive> ZipArchive::open(const platform::File& file, UnpackCaps caps) {
  Result<platform::File, int> copy = file.duplicate();
  if (!copy) return fail(platform::os_error_text(copy.error()));
  if (Status<int> rewound = copy->rewind(); !rewound) return fail(platform::os_error_text(rewound.error()));
  int code = 0;
  zip* archive = zip_fdopen(platform::descriptor_of(*copy), ZIP_RDONLY, &code);
  if (archive != nullptr) (void)platform::release_descriptor(*copy).release();  // the archive owns it now
  return opened(archive, code, caps);
}

}  // namespace orvanta::documents
