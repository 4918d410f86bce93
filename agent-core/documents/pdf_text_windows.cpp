// PDF text on Windows: the reader program held open without sharing its deletion or its writing,
// so that nothing can replace or rename it while the agent runs and its name goes on naming the
// file opened; the PDF opened once more by its own path for the reader's standard input. The
// child process's job object holds the reader to its memory and processor time.
#include <cstdio>
#include <utility>

#include "base/error_text_windows.hpp"
#include "documents/document_text.hpp"
#include "documents/pdf_text_backend.hpp"
#include "platform/path_text.hpp"

#include <windows.h>

namespace orvanta::documents {
namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): the handle, carried as a number
HANDLE handle_of(std::intptr_t number) { return reinterpret_cast<HANDLE>(number); }

}  // namespace

Result<std::shared_ptr<PdfReaders>> PdfReaders::open(const std::string& path, std::size_t at_once) {
  HANDLE file = ::CreateFileW(platform::path_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_error_text());
  auto readers = std::make_shared<PdfReaders>(reinterpret_cast<std::intptr_t>(file), path, at_once);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return fail(last_error_text());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail(path + " is not a program file");
  return readers;
}

PdfReaders::~PdfReaders() { ::CloseHandle(handle_of(program_file_)); }

Result<ReaderInput> reader_input(platform::File& file) {
  HANDLE input = ::CreateFileW(platform::path_from_utf8(file.own_path()).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (input == INVALID_HANDLE_VALUE) return fail(last_error_text());
  return ReaderInput{reinterpret_cast<std::intptr_t>(input),
                     std::shared_ptr<void>(input, [](void* handle) { ::CloseHandle(handle); })};
}

// An exception that ended the reader leaves its code, from 0xC0000000 up, as the exit code.
std::optional<std::string> fault_text(std::int32_t exit_code) {
  if (exit_code >= 0) return std::nullopt;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX",
                static_cast<unsigned long>(static_cast<std::uint32_t>(exit_code)));
  return "the PDF reader stopped on a fault of the document (exception " + std::string(code) + ")";
}

}  // namespace orvanta::documents
