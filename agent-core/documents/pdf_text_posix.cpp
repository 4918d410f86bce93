// PDF text on POSIX: the reader program held open by a descriptor, which the child process starts
// itself, and the PDF's own descriptor as the reader's standard input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "documents/document_text.hpp"
#include "documents/pdf_text_backend.hpp"
#include "platform/file_posix.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::documents {

Result<std::shared_ptr<PdfReaders>> PdfReaders::open(const std::string& path, std::size_t at_once) {
  const int file = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (file < 0) return fail(platform::os_error_text(errno));
  auto readers = std::make_shared<PdfReaders>(file, path, at_once);
  struct stat info {};
  if (::fstat(file, &info) != 0) return fail(platform::os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail(path + " is not a program file");
  return readers;
}

PdfReaders::~PdfReaders() { ::close(static_cast<int>(program_file_)); }

Result<ReaderInput> reader_input(platform::File& file) {
  return ReaderInput{platform::descriptor_of(file), nullptr};
}

std::optional<std::string> fault_text(std::int32_t exit_code) {
  if (exit_code >= 0) return std::nullopt;
  return "the PDF reader stopped on a fault of the document (signal " + std::to_string(-exit_code) + ")";
}

}  // namespace orvanta::documents
