// The text of documents in the shared folders, for the cloud's AI to read: Word files, workbooks
// (xlsx, xlsm, ods, xls) and PDF files. Each reader takes an open regular file, gives the whole
// text or one failure text, and writes nothing. Every reader stops early, with kStoppedText, once
// `stop` is requested (the call was cancelled or the agent paused).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/file.hpp"

namespace orvanta::documents {

inline constexpr std::string_view kStoppedText = "The work was stopped.";

// How each kind of document says it could not be read; the reason follows.
inline constexpr std::string_view kWordFailure = "This Word file could not be read: ";
inline constexpr std::string_view kSpreadsheetFailure = "This spreadsheet could not be read: ";
inline constexpr std::string_view kPdfFailure = "This PDF could not be read: ";

// A file that could not be opened, by its lower-case extension: a Word file, a workbook or a PDF
// file fails as its reader fails, with the system's text as the reason; any other file with the
// system's text alone.
std::string open_failure_text(std::string_view extension, std::string system_text);

// Word text: the text of every `w:t` in reading order, a line feed for each paragraph end and
// line break, a tab for each tab; text boxes once (their fallback copies are passed over). Once
// the text holds more than `text_limit` characters no more is added, while the rest of the
// document is still read for its faults (a caller that keeps at most `text_limit` characters
// gets the same answer). Fails with "This Word file could not be read: {}".
Result<std::string> read_word(const platform::File& file, std::size_t text_limit,
                              const std::stop_token& stop);

enum class WorkbookKind { Xlsx, Ods, Xls };

// The workbook kind of a lower-case file extension: xlsx and xlsm, ods, xls.
std::optional<WorkbookKind> workbook_kind(std::string_view extension);

// Spreadsheet text: for each chosen sheet ("" chooses all, else the sheets of exactly that name)
// "## name", then the first `row_limit` rows of its used range, cells joined by tabs, and a
// "…[N more rows]" line for the rest; every line ends with a line feed. Once the text holds more
// than `text_limit` characters no more is built (a caller that keeps at most `text_limit`
// characters gets the same answer as from the whole text); sheets after that are still checked.
// Fails with "This spreadsheet could not be read: {}", "There is no sheet '{}'. The sheets: {}."
// or "Sheet '{}' could not be read: {}".
Result<std::string> read_spreadsheet(const platform::File& file, WorkbookKind kind, std::string_view sheet,
                                     std::size_t row_limit, std::size_t text_limit,
                                     const std::stop_token& stop);

// At most this many PDF readers run at once, so that together they hold at most that many times
// one reader's memory limit.
inline constexpr std::size_t kPdfReadersAtOnce = 2;

// The PDF reader program (orvanta-pdf-text), opened once, when the agent starts: every PDF is
// read by the file opened then, never by whatever lies under its name at the time of reading.
// And the gate that lets at most `at_once` of its processes run at once.
class PdfReaders {
 public:
  // The program at `path`; the error is the system's.
  static Result<std::shared_ptr<PdfReaders>> open(const std::string& path,
                                                  std::size_t at_once = kPdfReadersAtOnce);
  // `program_file`: the system's handle of the open program file (POSIX: a descriptor).
  PdfReaders(std::intptr_t program_file, std::string name, std::size_t at_once);
  PdfReaders(const PdfReaders&) = delete;
  PdfReaders& operator=(const PdfReaders&) = delete;
  ~PdfReaders();

  std::intptr_t program_file() const { return program_file_; }
  const std::string& name() const { return name_; }
  std::size_t at_once() const { return at_once_; }

  enum class Entry { Entered, Stopped, TimedOut };
  // Waits until fewer than `at_once` readers run, for at most `patience`, and counts this one
  // in; `stop` ends the wait at once. Every Entered is matched by one leave().
  Entry enter(std::chrono::milliseconds patience, const std::stop_token& stop);
  void leave();

 private:
  std::intptr_t program_file_;
  std::string name_;
  std::size_t at_once_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t running_ = 0;
};

// How the text of a PDF file is taken: by the reader program of `readers`, in a process of its
// own that is held to a time and a memory limit and killed when `stop` is requested, so that a
// document that crashes or hangs the PDF reader never takes the agent with it.
struct PdfReading {
  std::shared_ptr<PdfReaders> readers;  // none: PDF files cannot be read
  // How long one reading may take; a reading that waits for the others waits at most as long.
  std::chrono::milliseconds time_limit{std::chrono::seconds(60)};
  std::uint64_t memory_limit_bytes = 2048ULL * 1024 * 1024;
  // Pages are read until the text holds more than this many characters.
  std::size_t text_limit = SIZE_MAX;
};

// The plain text of the PDF in `fd`, page by page, or the reason it could not be read (the
// caller words it as "This PDF could not be read: {}").
Result<std::string> read_pdf_text(platform::File& file, const PdfReading& reading,
                                  const std::stop_token& stop);

}  // namespace orvanta::documents
