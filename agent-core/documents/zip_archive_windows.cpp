/*
 * Opens an archive from a rewound duplicate of the caller's handle by wrapping it in a libzip
 * source; ownership passes from `copy` to the source, and with a successful open to the archive.
 */
#include <zip.h>

#include "documents/zip_archive.hpp"
#include "platform/file_windows.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::documents {

Result<ZipArchive> ZipArchive::open(const platform::File& file, UnpackCaps caps) {
  Result<platform::File, int> copy = file.duplicate();
  if (!copy) return fail(platform::os_error_text(copy.error()));
  if (Status<int> rewound = copy->rewind(); !rewound) return fail(platform::os_error_text(rewound.error()));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_win32handle_create(platform::handle_of(*copy), 0, -1, &error);
  if (source == nullptr) {
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return opened(nullptr, code, caps);
  }
  (void)platform::release_handle(*copy).release();  // the source owns it now
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  const int code = zip_error_code_zip(&error);
  zip_error_fini(&error);
  // zip_open_from_source takes the source over only on success, so after a failure it is freed
  // here.
  if (archive == nullptr) zip_source_free(source);
  return opened(archive, code, caps);
}

}  // namespace orvanta::documents
