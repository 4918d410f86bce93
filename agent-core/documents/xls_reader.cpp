// Workbooks of the Excel 97-2003 kind (xls): the BIFF8 form from its records (xls_records), the
// older forms (BIFF5 and before) with FreeXL.
#include <freexl.h>
#include <optional>

#include "documents/document_text.hpp"
#include "documents/workbook.hpp"
#include "documents/xls_records.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::documents {
namespace {

// Row 0 is among the rows that look, so a stop asked for before the sheet is begun takes effect
// before its first cell.
constexpr std::uint64_t kCheckStopEveryRows = 256;

// A code without a case of its own keeps its number in the text, so that the failure can still be
// told from others.
std::string freexl_error(int code) {
  switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY: return "there is not enough memory to read it";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return "it is not an Excel 97-2003 workbook";
    case FREEXL_BIFF_PASSWORD: return "it is protected by a password";
    case FREEXL_CRAFTED_FILE: return "the file is damaged or was made to harm its reader";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return "its text is in a character set that cannot be read";
    default: return "the file is damaged (FreeXL error " + std::to_string(code) + ")";
  }
}

// Reads up to the size that info() gives. Bytes added to the file after that are not read, and a
// file that turns out shorter gives the bytes it has, without a failure.
Result<std::string> read_all(const platform::File& file) {
  const Result<platform::FileInfo, int> info = file.info();
  if (!info) return fail(platform::os_error_text(info.error()));
  std::string bytes(static_cast<std::size_t>(info->size), '\0');
  std::size_t have = 0;
  // One read may bring fewer bytes than asked for, so each goes on where the last one ended; a
  // read of 0 bytes is the end of the file.
  while (have < bytes.size()) {
    const Result<std::size_t, int> got = file.read_at(have, bytes.data() + have, bytes.size() - have);
    if (!got) return fail(platform::os_error_text(got.error()));
    if (*got == 0) break;
    have += *got;
  }
  bytes.resize(have);
  return bytes;
}

// A workbook of the BIFF8 form, read from its records.
class RecordsWorkbook final : public Workbook {
 public:
  // The names are copied once, in the order of book_.sheets(), because sheet_names() returns a
  // reference to a vector. One index therefore serves for both lists.
  explicit RecordsWorkbook(XlsBook book) : book_(std::move(book)) {
    for (const XlsSheetEntry& sheet : book_.sheets()) names_.push_back(sheet.name);
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Status<> read_sheet(std::size_t index, SheetCells& cells, const std::stop_token& stop) override {
    if (!book_.sheets()[index].worksheet) return done;  // a chart sheet: its heading only
    return book_.read_sheet(index, cells, stop);
  }

 private:
  XlsBook book_;
  std::vector<std::string> names_;
};

// A workbook older than BIFF8, read through FreeXL.
class LibraryWorkbook final : public Workbook {
 public:
  ~LibraryWorkbook() override {
    if (handle_ != nullptr) freexl_close(handle_);
  }

  // Must succeed before read_sheet is called, since it sets the handle that the other FreeXL calls
  // work on. A failure after freexl_open leaves the handle to the destructor.
  Status<> open(const platform::File& file) {
    // FreeXL opens by name; the open file's own name keeps it on the file that was checked.
    const std::string path = file.own_path();
    if (const int rc = freexl_open(path.c_str(), &handle_); rc != FREEXL_OK) return fail(freexl_error(rc));
    unsigned int count = 0;
    if (const int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK) {
      return fail(freexl_error(rc));
    }
    for (unsigned short i = 0; i < count; ++i) {
      const char* name = nullptr;
      if (const int rc = freexl_get_worksheet_name(handle_, i, &name); rc != FREEXL_OK)
        return fail(freexl_error(rc));
      // A sheet without a name still takes a place in the list, so that each index stays the one
      // FreeXL knows the sheet by.
      names_.emplace_back(name != nullptr ? name : "");
    }
    return done;
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Status<> read_sheet(std::size_t index, SheetCells& cells, const std::stop_token& stop) override {
    // FreeXL gives dimensions and cells of the active sheet only, so this call has to come before
    // both.
    if (const int rc = freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index));
        rc != FREEXL_OK) {
      return fail(freexl_error(rc));
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (const int rc = freexl_worksheet_dimensions(handle_, &rows, &columns); rc != FREEXL_OK) {
      return fail(freexl_error(rc));
    }
    for (unsigned int row = 0; row < rows; ++row) {
      if (row % kCheckStopEveryRows == 0 && stop.stop_requested()) return fail(std::string(kStoppedText));
      for (unsigned short column = 0; column < columns; ++column) {
        FreeXL_CellValue value;
        // A cell that FreeXL cannot give counts as empty and is passed over, so that it does not
        // end the whole sheet.
        if (freexl_get_cell_value(handle_, row, column, &value) != FREEXL_OK) value.type = FREEXL_CELL_NULL;
        if (value.type == FREEXL_CELL_NULL) continue;
        // Text is made only for a cell that is wanted; another filled cell is just reported by its
        // place.
        if (!cells.wants(row, column)) {
          cells.cover(row, column);
          continue;
        }
        switch (value.type) {
          case FREEXL_CELL_INT: cells.add(row, column, std::to_string(value.value.int_value)); break;
          case FREEXL_CELL_DOUBLE: cells.add(row, column, number_text(value.value.double_value)); break;
          // The remaining kinds, which are texts, dates and times, all come from FreeXL as strings
          // in text_value.
          default:
            cells.add(row, column, value.value.text_value != nullptr ? value.value.text_value : "");
            break;
        }
      }
    }
    return done;
  }

 private:
  const void* handle_ = nullptr;
  std::vector<std::string> names_;
};

}  // namespace

// XlsBook gets the first try. An empty optional from it means a form it does not read, and only
// then does FreeXL open the file; a failure, such as a password, is returned at once without
// trying FreeXL. The book holds its own copy of the stream, so `bytes` may go when this function
// returns.
Result<std::unique_ptr<Workbook>> open_xls(const platform::File& file) {
  ASSIGN_OR_RETURN(const std::string bytes, read_all(file));
  ASSIGN_OR_RETURN(std::optional<XlsBook> book, XlsBook::open(bytes));
  if (book) return std::unique_ptr<Workbook>(std::make_unique<RecordsWorkbook>(std::move(*book)));
  auto workbook = std::make_unique<LibraryWorkbook>();
  TRY(workbook->open(file));
  return std::unique_ptr<Workbook>(std::move(workbook));
}

}  // namespace orvanta::documents
