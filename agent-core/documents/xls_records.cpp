#include "documents/xls_records.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "base/text.hpp"

namespace orvanta::documents {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kDirectoryEntrySize = 128;

std::uint16_t u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t u32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(u16(bytes, at)) | (static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16);
}

Failure<std::string> broken(std::string_view what) {
  return fail("the file is damaged (" + std::string(what) + ")");
}

// The compound file: sectors, the sector chains of the FAT and the directory's streams.
class CompoundFile {
 public:
  explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

  Status<> open() {
    if (bytes_.size() < kHeaderSize || bytes_.substr(0, 8) != "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") {
      return fail("it is not an Excel 97-2003 workbook");
    }
    const std::uint16_t shift = u16(bytes_, 0x1E);
    if (shift != 9 && shift != 12) return broken("sector size");
    sector_size_ = std::size_t{1} << shift;
    const std::uint16_t mini_shift = u16(bytes_, 0x20);
    if (mini_shift != 6) return broken("mini sector size");
    mini_cutoff_ = u32(bytes_, 0x38);
    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
    const std::uint32_t fat_sectors = u32(bytes_, 0x2C);
    const std::size_t most_sectors = bytes_.size() / sector_size_ + 1;
    if (fat_sectors > most_sectors) return broken("FAT size");
    std::vector<std::uint32_t> fat_ids;
    for (std::size_t i = 0; i < 109 && fat_ids.size() < fat_sectors; ++i)
      fat_ids.push_back(u32(bytes_, 0x4C + 4 * i));
    std::uint32_t difat = u32(bytes_, 0x44);
    for (std::size_t hops = 0; fat_ids.size() < fat_sectors; ++hops) {
      if (hops > most_sectors) return broken("DIFAT chain");
      const std::optional<std::string_view> sector = sector_at(difat);
      if (!sector) return broken("DIFAT chain");
      for (std::size_t i = 0; i + 1 < sector_size_ / 4 && fat_ids.size() < fat_sectors; ++i) {
        fat_ids.push_back(u32(*sector, 4 * i));
      }
      difat = u32(*sector, sector_size_ - 4);
    }
    for (const std::uint32_t id : fat_ids) {
      const std::optional<std::string_view> sector = sector_at(id);
      if (!sector) return broken("FAT sector");
      for (std::size_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(u32(*sector, 4 * i));
    }
    ASSIGN_OR_RETURN(directory_, chain(u32(bytes_, 0x30), fat_, sector_size_, std::nullopt));
    if (directory_.size() < kDirectoryEntrySize) return broken("directory");
    // The root entry holds the mini stream; the mini FAT says how its sectors chain.
    ASSIGN_OR_RETURN(mini_stream_, chain(u32(directory_, 116), fat_, sector_size_, u32(directory_, 120)));
    ASSIGN_OR_RETURN(const std::string mini_fat_bytes,
                     chain(u32(bytes_, 0x3C), fat_, sector_size_, std::nullopt));
    for (std::size_t i = 0; i + 4 <= mini_fat_bytes.size(); i += 4)
      mini_fat_.push_back(u32(mini_fat_bytes, i));
    return done;
  }

  // The stream of that name (compared without regard to ASCII case), or none.
  Result<std::optional<std::string>> stream(std::string_view wanted) {
    for (std::size_t at = 0; at + kDirectoryEntrySize <= directory_.size(); at += kDirectoryEntrySize) {
      const std::string_view entry = std::string_view(directory_).substr(at, kDirectoryEntrySize);
      if (entry[66] != 2) continue;  // not a stream
      const std::uint16_t name_bytes = u16(entry, 64);
      if (name_bytes < 2 || name_bytes > 64) continue;
      std::string name;
      for (std::size_t i = 0; i + 2 < name_bytes; i += 2) {
        const std::uint16_t unit = u16(entry, i);
        name += unit < 0x80 ? static_cast<char>(unit) : '?';
      }
      if (!equal_ignoring_case(name, wanted)) continue;
      const std::uint32_t size = u32(entry, 120);
      const std::uint32_t start = u32(entry, 116);
      if (size < mini_cutoff_) {
        ASSIGN_OR_RETURN(std::string bytes, chain(start, mini_fat_, 64, size, &mini_stream_));
        return std::optional<std::string>(std::move(bytes));
      }
      ASSIGN_OR_RETURN(std::string bytes, chain(start, fat_, sector_size_, size));
      return std::optional<std::string>(std::move(bytes));
    }
    return std::optional<std::string>();
  }

 private:
  static bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  }

  std::optional<std::string_view> sector_at(std::uint32_t id) const {
    const std::uint64_t offset = kHeaderSize + static_cast<std::uint64_t>(id) * sector_size_;
    if (id >= kEndOfChain - 3 || offset + sector_size_ > bytes_.size()) return std::nullopt;
    return bytes_.substr(offset, sector_size_);
  }

  // The bytes of the chain that starts at `start`, sectors of `size` bytes taken from the file
  // (or from `from`, the mini stream), cut to `length` when given.
  Result<std::string> chain(std::uint32_t start, const std::vector<std::uint32_t>& table, std::size_t size,
                            std::optional<std::uint32_t> length, const std::string* from = nullptr) const {
    std::string out;
    std::uint32_t id = start;
    for (std::size_t hops = 0; id != kEndOfChain && id != kFreeSector; ++hops) {
      if (hops > table.size()) return broken("a sector chain runs in a loop");
      std::string_view sector;
      if (from != nullptr) {
        const std::uint64_t offset = static_cast<std::uint64_t>(id) * size;
        if (offset + size > from->size()) return broken("a mini sector lies outside the mini stream");
        sector = std::string_view(*from).substr(offset, size);
      } else {
        const std::optional<std::string_view> found = sector_at(id);
        if (!found) return broken("a sector lies outside the file");
        sector = *found;
      }
      out += sector;
      if (length && out.size() >= *length) break;
      if (id >= table.size()) return broken("a sector chain leaves the table");
      id = table[id];
    }
    if (length) {
      if (out.size() < *length) return broken("a stream is shorter than its size");
      out.resize(*length);
    }
    return out;
  }

  std::string_view bytes_;
  std::size_t sector_size_ = 512;
  std::uint32_t mini_cutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::string directory_;
  std::string mini_stream_;
};

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;

std::string error_code_text(unsigned char code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#DATA!";
  }
}

// An XLUnicodeString's characters (a flag byte, then Latin-1 or UTF-16LE), as UTF-8.
std::string unicode_chars(std::string_view bytes, std::size_t at, std::size_t count) {
  std::string out;
  if (at >= bytes.size()) return out;
  const bool wide = (static_cast<unsigned char>(bytes[at]) & 0x01) != 0;
  ++at;
  for (std::size_t i = 0; i < count; ++i) {
    if (wide) {
      if (at + 2 > bytes.size()) break;
      std::uint32_t unit = u16(bytes, at);
      at += 2;
      if (unit >= 0xD800 && unit <= 0xDBFF && at + 2 <= bytes.size() && i + 1 < count) {
        const std::uint16_t low = u16(bytes, at);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          at += 2;
          ++i;
        }
      }
      text::append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : static_cast<char32_t>(unit));
    } else {
      if (at >= bytes.size()) break;
      text::append_utf8(out, static_cast<unsigned char>(bytes[at++]));
    }
  }
  return out;
}

struct Record {
  std::uint16_t type = 0;
  std::string_view data;
};

// The record at `at` (moved past it), or none at the end or for a cut record.
std::optional<Record> next_record(std::string_view stream, std::size_t& at) {
  if (at + 4 > stream.size()) return std::nullopt;
  const std::uint16_t type = u16(stream, at);
  const std::uint16_t length = u16(stream, at + 2);
  if (at + 4 + length > stream.size()) return std::nullopt;
  Record record{type, stream.substr(at + 4, length)};
  at += 4 + static_cast<std::size_t>(length);
  return record;
}

}  // namespace

Result<std::vector<XlsSheetRecords>> read_xls_records(std::string_view bytes) {
  CompoundFile file(bytes);
  TRY(file.open());
  ASSIGN_OR_RETURN(std::optional<std::string> stream, file.stream("Workbook"));
  if (!stream) return std::vector<XlsSheetRecords>();  // an older workbook ("Book")
  std::size_t at = 0;
  const std::optional<Record> bof = next_record(*stream, at);
  if (!bof || bof->type != kBof || bof->data.size() < 2 || u16(bof->data, 0) != 0x0600) {
    return std::vector<XlsSheetRecords>();
  }
  std::vector<XlsSheetRecords> sheets;
  std::vector<std::uint32_t> offsets;
  while (const std::optional<Record> record = next_record(*stream, at)) {
    if (record->type == kEof) break;
    if (record->type != kBoundSheet || record->data.size() < 8) continue;
    XlsSheetRecords sheet;
    sheet.worksheet = static_cast<unsigned char>(record->data[5]) == 0;
    sheet.name = unicode_chars(record->data, 7, static_cast<unsigned char>(record->data[6]));
    offsets.push_back(u32(record->data, 0));
    sheets.push_back(std::move(sheet));
  }
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::size_t record_at = offsets[i];
    std::optional<XlsCell> pending_text;  // a formula whose text result follows in a STRING record
    while (const std::optional<Record> record = next_record(*stream, record_at)) {
      const std::string_view data = record->data;
      if (record->type == kEof) break;
      if (record->type == kDimensions && data.size() >= 12) {
        const std::uint64_t rows = u32(data, 4);
        const std::uint64_t columns = u16(data, 10);
        sheets[i].claimed_cells = rows * columns;
      } else if (record->type == kBoolErr && data.size() >= 8) {
        const auto value = static_cast<unsigned char>(data[6]);
        const bool error = data[7] != 0;
        std::string text = error ? error_code_text(value) : (value != 0 ? "true" : "false");
        sheets[i].extra_cells.push_back(XlsCell{u16(data, 0), u16(data, 2), std::move(text)});
      } else if (record->type == kFormula && data.size() >= 14 && u16(data, 12) == 0xFFFF) {
        const XlsCell cell{u16(data, 0), u16(data, 2), {}};
        const auto kind = static_cast<unsigned char>(data[6]);
        const auto value = static_cast<unsigned char>(data[8]);
        if (kind == 0) pending_text = cell;
        if (kind == 1)
          sheets[i].extra_cells.push_back(XlsCell{cell.row, cell.column, value != 0 ? "true" : "false"});
        if (kind == 2)
          sheets[i].extra_cells.push_back(XlsCell{cell.row, cell.column, error_code_text(value)});
      } else if (record->type == kString && pending_text && data.size() >= 3) {
        pending_text->text = unicode_chars(data, 2, u16(data, 0));
        sheets[i].extra_cells.push_back(std::move(*pending_text));
        pending_text.reset();
      }
    }
  }
  return sheets;
}

}  // namespace orvanta::documents
