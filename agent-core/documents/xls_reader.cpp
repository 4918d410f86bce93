// Workbooks of the Excel 97-2003 kind (xls), read with FreeXL, with the booleans, errors and
// formula texts that FreeXL loses (it gives booleans and errors as whole numbers) taken from the
// records themselves (xls_records).
#include <freexl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>

#include "documents/document_text.hpp"
#include "documents/workbook.hpp"
#include "documents/xls_records.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::documents {
namespace {

// FreeXL holds every cell of a sheet's claimed dimensions; more than this in all is refused.
constexpr std::uint64_t kMaxClaimedCells = 8'000'000;
constexpr std::uint64_t kCheckStopEveryRows = 256;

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

Result<std::string> read_all(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(platform::os_error_text(errno));
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(platform::os_error_text(errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

class XlsWorkbook final : public Workbook {
 public:
  ~XlsWorkbook() override {
    if (handle_ != nullptr) freexl_close(handle_);
  }

  Status<> open(int fd) {
    ASSIGN_OR_RETURN(const std::string bytes, read_all(fd));
    ASSIGN_OR_RETURN(records_, read_xls_records(bytes));
    std::uint64_t claimed = 0;
    for (const XlsSheetRecords& sheet : records_) claimed += sheet.claimed_cells;
    if (claimed > kMaxClaimedCells) {
      return fail("its sheets claim more than " + std::to_string(kMaxClaimedCells) + " cells");
    }
    // FreeXL opens by name; the descriptor's own name keeps it on the file that was checked.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (const int rc = freexl_open(path.c_str(), &handle_); rc != FREEXL_OK) return fail(freexl_error(rc));
    unsigned int count = 0;
    if (const int rc = freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count); rc != FREEXL_OK) {
      return fail(freexl_error(rc));
    }
    std::vector<std::string> library_names;
    for (unsigned short i = 0; i < count; ++i) {
      const char* name = nullptr;
      if (const int rc = freexl_get_worksheet_name(handle_, i, &name); rc != FREEXL_OK)
        return fail(freexl_error(rc));
      library_names.emplace_back(name != nullptr ? name : "");
    }
    // The records list every sheet, charts too; FreeXL its worksheets. When the two agree, the
    // sheets are the records' and the worksheets among them are read through FreeXL.
    std::vector<std::string> worksheet_names;
    for (const XlsSheetRecords& sheet : records_) {
      if (sheet.worksheet) worksheet_names.push_back(sheet.name);
    }
    if (!records_.empty() && worksheet_names == library_names) {
      unsigned short next = 0;
      for (std::size_t i = 0; i < records_.size(); ++i) {
        names_.push_back(records_[i].name);
        sheets_.push_back(
            Sheet{records_[i].worksheet ? std::optional<unsigned short>(next++) : std::nullopt, i});
      }
    } else {
      records_.clear();
      for (unsigned short i = 0; i < count; ++i) {
        names_.push_back(library_names[i]);
        sheets_.push_back(Sheet{i, std::nullopt});
      }
    }
    return done;
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Status<> read_sheet(std::size_t index, SheetCells& cells, const std::stop_token& stop) override {
    const Sheet& sheet = sheets_[index];
    if (!sheet.library_index) return done;  // a chart sheet: its heading only
    if (const int rc = freexl_select_active_worksheet(handle_, *sheet.library_index); rc != FREEXL_OK) {
      return fail(freexl_error(rc));
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (const int rc = freexl_worksheet_dimensions(handle_, &rows, &columns); rc != FREEXL_OK) {
      return fail(freexl_error(rc));
    }
    // FreeXL gives booleans and errors as the whole numbers of their records, and leaves
    // formulas that give a text empty: the records' own reading of those cells wins.
    std::map<std::uint64_t, const XlsCell*> extra;
    if (sheet.record_index) {
      for (const XlsCell& cell : records_[*sheet.record_index].extra_cells) {
        if (cell.row < kMaxSheetRows && cell.column < kMaxSheetColumns)
          extra[key(cell.row, cell.column)] = &cell;
      }
    }
    for (unsigned int row = 0; row < rows; ++row) {
      if (row % kCheckStopEveryRows == 0 && stop.stop_requested()) return fail(std::string(kStoppedText));
      for (unsigned short column = 0; column < columns; ++column) {
        FreeXL_CellValue value;
        if (freexl_get_cell_value(handle_, row, column, &value) != FREEXL_OK) value.type = FREEXL_CELL_NULL;
        const auto own = extra.empty() ? extra.end() : extra.find(key(row, column));
        if (own != extra.end()) {
          cells.add(row, column, own->second->text);
          extra.erase(own);
          continue;
        }
        if (value.type == FREEXL_CELL_NULL) continue;
        if (!cells.wants(row, column)) {
          cells.cover(row, column);
          continue;
        }
        switch (value.type) {
          case FREEXL_CELL_INT: cells.add(row, column, std::to_string(value.value.int_value)); break;
          case FREEXL_CELL_DOUBLE: cells.add(row, column, number_text(value.value.double_value)); break;
          default:
            cells.add(row, column, value.value.text_value != nullptr ? value.value.text_value : "");
            break;
        }
      }
    }
    for (const auto& [position, cell] : extra) cells.add(cell->row, cell->column, cell->text);
    return done;
  }

 private:
  static std::uint64_t key(std::uint32_t row, std::uint32_t column) {
    return (static_cast<std::uint64_t>(row) << 32) | column;
  }

  struct Sheet {
    std::optional<unsigned short> library_index;  // none: not a worksheet
    std::optional<std::size_t> record_index;
  };

  const void* handle_ = nullptr;
  std::vector<XlsSheetRecords> records_;
  std::vector<std::string> names_;
  std::vector<Sheet> sheets_;
};

}  // namespace

Result<std::unique_ptr<Workbook>> open_xls(int fd) {
  auto workbook = std::make_unique<XlsWorkbook>();
  TRY(workbook->open(fd));
  return std::unique_ptr<Workbook>(std::move(workbook));
}

}  // namespace orvanta::documents
