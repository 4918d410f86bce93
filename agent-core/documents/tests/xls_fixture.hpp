// Excel 97-2003 workbooks made by the tests: BIFF8 records written by hand, in a compound file of
// the simplest layout (512-byte sectors, the FAT, one directory sector, the Workbook stream).
#pragma once

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::testing {

inline std::string le16(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string le32(std::uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }
inline std::string le64(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return le32(static_cast<std::uint32_t>(bits)) + le32(static_cast<std::uint32_t>(bits >> 32));
}

inline std::string xls_record(std::uint16_t type, const std::string& data) {
  return le16(type) + le16(static_cast<std::uint32_t>(data.size())) + data;
}

// A cell record's row, column and format index.
inline std::string xls_cell_head(std::uint32_t row, std::uint32_t column) {
  return le16(row) + le16(column) + le16(0x0F);
}
inline std::string xls_number(std::uint32_t row, std::uint32_t column, double value) {
  return xls_record(0x0203, xls_cell_head(row, column) + le64(value));
}
inline std::string xls_rk(std::uint32_t row, std::uint32_t column, std::uint32_t rk) {
  return xls_record(0x027E, xls_cell_head(row, column) + le32(rk));
}
inline std::string xls_mulrk(std::uint32_t row, std::uint32_t first, const std::vector<std::uint32_t>& rks) {
  std::string data = le16(row) + le16(first);
  for (const std::uint32_t rk : rks) data += le16(0x0F) + le32(rk);
  return xls_record(0x00BD, data + le16(first + static_cast<std::uint32_t>(rks.size()) - 1));
}
inline std::string xls_shared(std::uint32_t row, std::uint32_t column, std::uint32_t index) {
  return xls_record(0x00FD, xls_cell_head(row, column) + le32(index));
}
inline std::string xls_bool_err(std::uint32_t row, std::uint32_t column, int value, bool error) {
  return xls_record(0x0205, xls_cell_head(row, column) + char(value) + char(error ? 1 : 0));
}
// A FORMULA record with its cached result (8 bytes), no flags and an empty formula.
inline std::string xls_formula(std::uint32_t row, std::uint32_t column, const std::string& result) {
  return xls_record(0x0006, xls_cell_head(row, column) + result + le16(0) + le32(0) + le16(0));
}
inline std::string xls_formula_number(std::uint32_t row, std::uint32_t column, double value) {
  return xls_formula(row, column, le64(value));
}
// A result that is no number: kind 0 text (a STRING record follows), 1 boolean, 2 error, 3 "".
inline std::string xls_formula_other(std::uint32_t row, std::uint32_t column, int kind, int value = 0) {
  return xls_formula(row, column,
                     std::string(1, char(kind)) + '\0' + char(value) + std::string(3, '\0') + le16(0xFFFF));
}
// A Latin-1 text as an XLUnicodeString (16-bit count, flag byte, characters).
inline std::string xls_text(const std::string& latin1) {
  return le16(static_cast<std::uint32_t>(latin1.size())) + '\0' + latin1;
}
inline std::string xls_string_result(const std::string& latin1) {
  return xls_record(0x0207, xls_text(latin1));
}
inline std::string xls_dimensions(std::uint32_t rows, std::uint32_t columns) {
  return xls_record(0x0200, le32(0) + le32(rows) + le16(0) + le16(columns) + le16(0));
}

inline std::string xls_bof(std::uint16_t kind) {
  return xls_record(0x0809, le16(0x0600) + le16(kind) + le16(0x0DBB) + le16(0x07CC) + le32(0) + le32(0x0600));
}
inline std::string xls_eof() { return xls_record(0x000A, ""); }
// An SST record of Latin-1 strings; `raw` (when given) replaces its data after the counts.
inline std::string xls_sst(const std::vector<std::string>& strings) {
  std::string data =
      le32(static_cast<std::uint32_t>(strings.size())) + le32(static_cast<std::uint32_t>(strings.size()));
  for (const std::string& text : strings) data += xls_text(text);
  return xls_record(0x00FC, data);
}

struct XlsFixtureSheet {
  std::string name;
  std::string records;  // the sheet's records between its BOF and EOF
};

// A workbook stream: the globals (`globals_extra` after the sheet list), then each sheet.
inline std::string xls_workbook_stream(const std::vector<XlsFixtureSheet>& sheets,
                                       const std::string& globals_extra) {
  std::size_t globals = xls_bof(0x0005).size() + globals_extra.size() + xls_eof().size();
  for (const XlsFixtureSheet& sheet : sheets) globals += 4 + 8 + sheet.name.size();
  std::string list;
  std::string bodies;
  for (const XlsFixtureSheet& sheet : sheets) {
    const auto offset = static_cast<std::uint32_t>(globals + bodies.size());
    list += xls_record(0x0085, le32(offset) + '\0' + '\0' + char(sheet.name.size()) + '\0' + sheet.name);
    bodies += xls_bof(0x0010) + sheet.records + xls_eof();
  }
  return xls_bof(0x0005) + list + globals_extra + xls_eof() + bodies;
}

// A compound file holding `workbook` as its Workbook stream.
inline std::string compound_file(std::string workbook) {
  constexpr std::uint32_t kEnd = 0xFFFFFFFE;
  constexpr std::uint32_t kFree = 0xFFFFFFFF;
  if (workbook.size() < 4096) workbook.resize(4096, '\0');  // past the mini stream's cutoff
  const std::uint32_t stream_size = static_cast<std::uint32_t>(workbook.size());
  workbook.resize((workbook.size() + 511) / 512 * 512, '\0');
  const std::uint32_t sectors = static_cast<std::uint32_t>(workbook.size() / 512);
  std::uint32_t fat_sectors = 1;
  while (fat_sectors * 128 < fat_sectors + 1 + sectors) ++fat_sectors;
  if (fat_sectors > 109) throw std::runtime_error("the workbook is too large for this writer");
  const std::uint32_t directory = fat_sectors;
  std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0') + le16(0x3E) + le16(3) +
                       le16(0xFFFE) + le16(9) + le16(6) + std::string(6, '\0') + le32(0) + le32(fat_sectors) +
                       le32(directory) + le32(0) + le32(4096) + le32(kEnd) + le32(0) + le32(kEnd) + le32(0);
  for (std::uint32_t i = 0; i < 109; ++i) header += le32(i < fat_sectors ? i : kFree);
  std::string fat;
  for (std::uint32_t i = 0; i < fat_sectors; ++i) fat += le32(0xFFFFFFFD);
  fat += le32(kEnd);
  for (std::uint32_t i = 0; i < sectors; ++i) fat += le32(i + 1 < sectors ? directory + 2 + i : kEnd);
  fat.resize(fat_sectors * 512, '\xFF');
  auto entry = [](const std::string& name, int type, std::uint32_t child, std::uint32_t start,
                  std::uint32_t size) {
    std::string utf16;
    for (const char c : name) utf16 += std::string(1, c) + '\0';
    utf16.resize(64, '\0');
    std::string out = utf16 + le16(static_cast<std::uint32_t>(name.size() + 1) * 2) + char(type) + char(1) +
                      le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(child) + std::string(36, '\0') +
                      le32(start) + le32(size) + le32(0);
    return out;
  };
  std::string entries =
      entry("Root Entry", 5, 1, kEnd, 0) + entry("Workbook", 2, 0xFFFFFFFF, directory + 1, stream_size);
  entries.resize(512, '\0');
  return header + fat + entries + workbook;
}

}  // namespace orvanta::testing
