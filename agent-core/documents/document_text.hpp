// The text of documents in the shared folders, for the cloud's AI to read: Word files, workbooks
// (xlsx, xlsm, ods, xls) and PDF files. Each reader takes an open regular file, gives the whole
// text or one failure text, and writes nothing. Every reader stops early, with kStoppedText, once
// `stop` is requested (the call was cancelled or the agent paused).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::documents {

inline constexpr std::string_view kStoppedText = "The work was stopped.";

// Word text: the text of every `w:t` in reading order, a line feed for each paragraph end and
// line break, a tab for each tab; text boxes once (their fallback copies are passed over). Once
// the text holds more than `text_limit` characters no more is added, while the rest of the
// document is still read for its faults (a caller that keeps at most `text_limit` characters
// gets the same answer). Fails with "This Word file could not be read: {}".
Result<std::string> read_word(int fd, std::size_t text_limit, const std::stop_token& stop);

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
Result<std::string> read_spreadsheet(int fd, WorkbookKind kind, std::string_view sheet, std::size_t row_limit,
                                     std::size_t text_limit, const std::stop_token& stop);

// How the text of a PDF file is taken: by a program of our own (`program`), in a process of its
// own that is held to a time and a memory limit and killed when `stop` is requested, so that a
// document that crashes or hangs the PDF reader never takes the agent with it.
struct PdfReading {
  std::string program;
  std::chrono::milliseconds time_limit{std::chrono::seconds(60)};
  std::uint64_t memory_limit_bytes = 2048ULL * 1024 * 1024;
  // Pages are read until the text holds more than this many characters.
  std::size_t text_limit = SIZE_MAX;
};

// The plain text of the PDF in `fd`, page by page, or the reason it could not be read (the
// caller words it as "This PDF could not be read: {}").
Result<std::string> read_pdf_text(int fd, const PdfReading& reading, const std::stop_token& stop);

}  // namespace orvanta::documents
