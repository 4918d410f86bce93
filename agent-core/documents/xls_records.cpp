/*
 * Unpacks the workbook stream from its compound file and turns the BIFF8 records in it into cells.
 * XlsBook::open lets CompoundFile follow the sector chains and copy out the stream, then walks the
 * records at its start for the sheet list and the shared strings, which SstReader joins over
 * record borders. XlsBook::read_sheet later starts at a sheet's stored offset and hands each cell
 * to SheetCells, looking up shared strings by index. Lengths and offsets from the file are checked
 * before the bytes behind them are read, because the small readers such as u16 check nothing
 * themselves.
 */
#include "documents/xls_records.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "documents/document_text.hpp"

namespace orvanta::documents {
namespace {

// These two marks stand in the sector tables in place of a next sector, and chain() ends at
// either.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kDirectoryEntrySize = 128;

// Reads low byte first, whatever the byte order of the host. The caller makes sure that at + 1
// lies inside `bytes`. The casts to unsigned char keep a byte such as 0xFF from being widened to a
// negative number that would fill the upper bits.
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
  // Only a view is kept, so the caller's bytes must outlive this object; stream() returns copies
  // that do not depend on them.
  explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

  // Has to succeed before stream() is called. The steps build on each other: the header gives the
  // sector size, the FAT needs that size, and the directory, the mini stream and the mini FAT are
  // all read through the FAT.
  Status<> open() {
    if (bytes_.size() < kHeaderSize || bytes_.substr(0, 8) != "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") {
      return fail("it is not an Excel 97-2003 workbook");
    }
    const std::uint16_t shift = u16(bytes_, 0x1E);
    // The size is stored as a power of two: 9 gives sectors of 512 bytes and 12 gives 4096.
    if (shift != 9 && shift != 12) return broken("sector size");
    sector_size_ = std::size_t{1} << shift;
    const std::uint16_t mini_shift = u16(bytes_, 0x20);
    if (mini_shift != 6) return broken("mini sector size");
    mini_cutoff_ = u32(bytes_, 0x38);
    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
    const std::uint32_t fat_sectors = u32(bytes_, 0x2C);
    // The file cannot hold more sectors than this, so it bounds both the FAT size that the header
    // claims and the walk along the DIFAT chain.
    const std::size_t most_sectors = bytes_.size() / sector_size_ + 1;
    if (fat_sectors > most_sectors) return broken("FAT size");
    std::vector<std::uint32_t> fat_ids;
    // The header has room for 109 ids of 4 bytes from 0x4C on, which end exactly at byte 512.
    for (std::size_t i = 0; i < 109 && fat_ids.size() < fat_sectors; ++i)
      fat_ids.push_back(u32(bytes_, 0x4C + 4 * i));
    std::uint32_t difat = u32(bytes_, 0x44);
    for (std::size_t hops = 0; fat_ids.size() < fat_sectors; ++hops) {
      if (hops > most_sectors) return broken("DIFAT chain");
      const std::optional<std::string_view> sector = sector_at(difat);
      if (!sector) return broken("DIFAT chain");
      // The last 4 bytes of a DIFAT sector are the id of the next one and not a FAT sector, so a
      // sector of 512 bytes gives 127 ids.
      for (std::size_t i = 0; i + 1 < sector_size_ / 4 && fat_ids.size() < fat_sectors; ++i) {
        fat_ids.push_back(u32(*sector, 4 * i));
      }
      difat = u32(*sector, sector_size_ - 4);
    }
    // The sectors are joined in the order of their ids in the list, which makes fat_[n] the sector
    // that follows sector n.
    for (const std::uint32_t id : fat_ids) {
      const std::optional<std::string_view> sector = sector_at(id);
      if (!sector) return broken("FAT sector");
      for (std::size_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(u32(*sector, 4 * i));
    }
    // The directory has no length given here, so its chain is read up to its end mark.
    ASSIGN_OR_RETURN(directory_, chain(u32(bytes_, 0x30), fat_, sector_size_, std::nullopt));
    if (directory_.size() < kDirectoryEntrySize) return broken("directory");
    // The root entry holds the mini stream; the mini FAT says how its sectors chain.
    ASSIGN_OR_RETURN(mini_stream_, chain(u32(directory_, 116), fat_, sector_size_, u32(directory_, 120)));
    // A start that is already an end mark gives an empty string, and mini_fat_ then stays empty.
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
      // Byte 66 is the kind of the entry; storages, the root and unused entries are passed over.
      if (entry[66] != 2) continue;  // not a stream
      const std::uint16_t name_bytes = u16(entry, 64);
      // The length counts bytes and includes the closing zero unit: "Workbook" has 18, of which
      // the loop reads the first 16.
      if (name_bytes < 2 || name_bytes > 64) continue;
      std::string name;
      for (std::size_t i = 0; i + 2 < name_bytes; i += 2) {
        const std::uint16_t unit = u16(entry, i);
        // A unit outside ASCII becomes a question mark, which is enough here because the name is
        // only compared.
        name += unit < 0x80 ? static_cast<char>(unit) : '?';
      }
      if (!ascii::equal_ignoring_case(name, wanted)) continue;
      const std::uint32_t size = u32(entry, 120);
      const std::uint32_t start = u32(entry, 116);
      // Streams below the cutoff lie in mini sectors of 64 bytes and chain through the mini FAT.
      // One of 100 bytes takes two of them, and chain() cuts the 128 bytes to 100.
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
  std::optional<std::string_view> sector_at(std::uint32_t id) const {
    const std::uint64_t offset = kHeaderSize + static_cast<std::uint64_t>(id) * sector_size_;
    // Ids from 0xFFFFFFFB up are refused because they are marks and not places. A sector must lie
    // wholly inside the file.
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
      // A chain without a loop visits each table entry at most once, so more steps than entries
      // prove a loop.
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
      // Stops as soon as enough bytes are there, so the table entry of the last sector needed is
      // not looked at. A length of 1000 in sectors of 512 bytes takes two, and the 1024 bytes are
      // cut to 1000 below.
      if (length && out.size() >= *length) break;
      if (id >= table.size()) return broken("a sector chain leaves the table");
      id = table[id];
    }
    if (length) {
      // A chain that ends too early is a failure here, since the resize below would otherwise fill
      // the gap with zero bytes.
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
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRichString = 0x00D6;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
// This is the version that a BOF record carries in its first two bytes, not a record type like the
// ones above.
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr unsigned kStopCheckEvery = 4096;

// A code outside the list still gives a text, so the cell shows that it holds an error.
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

double f64(std::string_view bytes, std::size_t at) {
  const std::uint64_t bits =
      static_cast<std::uint64_t>(u32(bytes, at)) | (static_cast<std::uint64_t>(u32(bytes, at + 4)) << 32);
  return std::bit_cast<double>(bits);
}

// An RK value: a whole number of 30 bits or the upper half of a double, perhaps in hundredths.
double rk_value(std::uint32_t rk) {
  // Bit 1 chooses the whole number and bit 0 the hundredths. 0xC0E7 has both set: shifted right by
  // 2 it is 12345, which gives 123.45. 0x3FF00000 has neither and is the upper half of the double
  // 1.0. The shift is done on a signed value so that negative numbers keep their sign.
  double value = (rk & 2) != 0 ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                               : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  if ((rk & 1) != 0) value /= 100;
  return value;
}

// Appends character `unit` (UTF-16, a pair when `low` is given) as UTF-8.
void append_unit(std::string& out, std::uint32_t unit) {
  // Callers join surrogate pairs before they come here, so a surrogate that arrives is a lone one.
  // UTF-8 has no form for it, and the replacement character is written instead.
  text::append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : static_cast<char32_t>(unit));
}

// An XLUnicodeString's characters (a flag byte, then Latin-1 or UTF-16LE), as UTF-8.
std::string unicode_chars(std::string_view bytes, std::size_t at, std::size_t count) {
  // `count` is in UTF-16 units, so a pair uses up two. Where the bytes end before the count is
  // reached, the characters read so far are returned.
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
          // The units D83D and DE00, for example, give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          at += 2;
          ++i;
        }
      }
      append_unit(out, unit);
    } else {
      if (at >= bytes.size()) break;
      // A Latin-1 byte has the same number as its Unicode character, so it needs no table.
      text::append_utf8(out, static_cast<unsigned char>(bytes[at++]));
    }
  }
  return out;
}

// `data` is a view into the stream that the record was read from and is valid only as long as that
// stream.
struct Record {
  std::uint16_t type = 0;
  std::string_view data;
};

// The record at `at` (moved past it), or none at the end or for a cut record.
std::optional<Record> next_record(std::string_view stream, std::size_t& at) {
  // A record starts with 4 bytes, its type and the length of its data. `at` moves only when a
  // whole record is returned, so after none it still stands where it was.
  if (at + 4 > stream.size()) return std::nullopt;
  const std::uint16_t type = u16(stream, at);
  const std::uint16_t length = u16(stream, at + 2);
  if (at + 4 + length > stream.size()) return std::nullopt;
  Record record{type, stream.substr(at + 4, length)};
  at += 4 + static_cast<std::size_t>(length);
  return record;
}

// The SST record's data followed by its CONTINUE records' data, read as one: raw bytes run on
// across the pieces, while characters that run into a new piece start with a new flag byte
// there that says their width.
class SstReader {
 public:
  explicit SstReader(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}

  // Settles first, so that used-up or empty pieces at the end do not count as data still to come.
  bool at_end() {
    settle();
    return piece_ >= pieces_.size();
  }

  bool byte(std::uint8_t& out) {
    settle();
    if (piece_ >= pieces_.size()) return false;
    out = static_cast<std::uint8_t>(pieces_[piece_][at_++]);
    return true;
  }

  // Built from single bytes because a number may begin in one piece and end in the next; no flag
  // byte stands between its halves.
  bool u16le(std::uint16_t& out) {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!byte(low) || !byte(high)) return false;
    out = static_cast<std::uint16_t>(low | (high << 8));
    return true;
  }

  bool u32le(std::uint32_t& out) {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    if (!u16le(low) || !u16le(high)) return false;
    out = static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16);
    return true;
  }

  // Moves piece by piece and not byte by byte, since `count` comes from lengths in the file and
  // can be large. False means that the data ended first.
  bool skip(std::uint64_t count) {
    while (count > 0) {
      settle();
      if (piece_ >= pieces_.size()) return false;
      const std::size_t here = std::min<std::uint64_t>(count, pieces_[piece_].size() - at_);
      at_ += here;
      count -= here;
    }
    return true;
  }

  // Appends `count` UTF-16 units and returns false when the data ends before them; what was read
  // until then may already be in `out`.
  bool chars(std::size_t count, bool wide, std::string& out) {
    std::uint32_t high = 0;  // a high surrogate waiting for its low half
    bool whole = true;
    for (std::size_t i = 0; i < count && whole; ++i) {
      // Looks at the position before anything settles it, because once in the next piece the flag
      // byte could not be told from a character. The check runs only while characters are still
      // due, so a string that ends exactly with its piece takes no flag byte from the next.
      if (piece_ < pieces_.size() && at_ >= pieces_[piece_].size()) {
        // The characters go on in the next piece, behind a flag byte of their own.
        std::uint8_t flags = 0;
        if (!byte(flags)) return false;
        wide = (flags & 0x01) != 0;
      }
      std::uint32_t unit = 0;
      if (wide) {
        std::uint16_t wide_unit = 0;
        whole = u16le(wide_unit);
        unit = wide_unit;
      } else {
        std::uint8_t narrow = 0;
        whole = byte(narrow);
        unit = narrow;
      }
      if (!whole) break;
      // `high` lives across turns of the loop, so a pair is joined even when its halves lie in
      // different pieces.
      if (high != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
        append_unit(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
        continue;
      }
      // The waiting unit got no low half, so it goes out alone, as the replacement character.
      if (high != 0) append_unit(out, high);
      high = wide && unit >= 0xD800 && unit <= 0xDBFF ? unit : 0;
      if (high == 0) append_unit(out, unit);
    }
    if (high != 0) append_unit(out, high);
    return whole;
  }

 private:
  // Moves past the end of a piece into the next one.
  void settle() {
    // A loop and not a single step, because a CONTINUE record may be empty.
    while (piece_ < pieces_.size() && at_ >= pieces_[piece_].size()) {
      ++piece_;
      at_ = 0;
    }
  }

  std::vector<std::string_view> pieces_;
  std::size_t piece_ = 0;
  std::size_t at_ = 0;
};

// The strings of the SST record; the table ends early, without fault, where its data does.
Status<> read_sst(SstReader reader, SharedStrings& strings) {
  std::uint32_t total = 0;
  std::uint32_t unique = 0;
  // The total is read only to get past it; the loop runs over the number of distinct strings.
  if (!reader.u32le(total) || !reader.u32le(unique)) return done;
  std::string text;
  for (std::uint32_t i = 0; i < unique && !reader.at_end(); ++i) {
    std::uint16_t count = 0;
    std::uint8_t flags = 0;
    if (!reader.u16le(count) || !reader.byte(flags)) return done;
    std::uint16_t runs = 0;
    std::uint32_t extra = 0;
    // The two optional counts stand before the characters and in this order, while the data they
    // measure comes after the characters. Both must be read here for the characters to start at
    // the right byte.
    if ((flags & 0x08) != 0 && !reader.u16le(runs)) return done;
    if ((flags & 0x04) != 0 && !reader.u32le(extra)) return done;
    text.clear();
    const bool whole = reader.chars(count, (flags & 0x01) != 0, text);
    // A string cut short is added too, so that cells which refer to it by index still find what
    // there is of it.
    TRY(strings.add(text));
    // Each formatting run takes 4 bytes: 3 runs and 20 extra bytes mean 32 to skip before the next
    // string. The sum is made in 64 bits because `extra` alone can fill 32.
    if (!whole || !reader.skip(4ULL * runs + extra)) return done;
  }
  return done;
}

}  // namespace

// Has three outcomes: a book, an empty optional for a workbook that is not BIFF8, which the caller
// may read in another way, and a failure for a damaged or protected file.
Result<std::optional<XlsBook>> XlsBook::open(std::string_view bytes) {
  CompoundFile file(bytes);
  TRY(file.open());
  ASSIGN_OR_RETURN(std::optional<std::string> stream, file.stream("Workbook"));
  if (!stream) return std::optional<XlsBook>();  // an older workbook ("Book")
  XlsBook book;
  // The stream is moved into the book before any view of it is made, so that the records read
  // below point into the book's own copy. Sheets keep an offset and not a view, which stays right
  // when the book itself is moved.
  book.stream_ = std::move(*stream);
  const std::string_view data = book.stream_;
  std::size_t at = 0;
  const std::optional<Record> bof = next_record(data, at);
  if (!bof || bof->type != kBof || bof->data.size() < 2 || u16(bof->data, 0) != kBiff8) {
    return std::optional<XlsBook>();
  }
  while (const std::optional<Record> record = next_record(data, at)) {
    if (record->type == kEof) break;
    // What follows this record is encrypted, so reading on would give nonsense for cells.
    if (record->type == kFilePass) return fail("it is protected by a password");
    // The offset takes 4 bytes, then come one each for visibility, kind and name length, and then
    // the name with its flag byte. Visibility is not looked at, so hidden sheets are listed as
    // well.
    if (record->type == kBoundSheet && record->data.size() >= 8) {
      XlsSheetEntry sheet;
      sheet.offset = u32(record->data, 0);
      sheet.worksheet = static_cast<unsigned char>(record->data[5]) == 0;
      sheet.name = unicode_chars(record->data, 7, static_cast<unsigned char>(record->data[6]));
      book.sheets_.push_back(std::move(sheet));
    } else if (record->type == kSst) {
      std::vector<std::string_view> pieces{record->data};
      // `after` looks ahead and `at` follows only past CONTINUE records, so the first record of
      // another type is left for the outer loop.
      std::size_t after = at;
      while (const std::optional<Record> more = next_record(data, after)) {
        if (more->type != kContinue) break;
        pieces.push_back(more->data);
        at = after;
      }
      TRY(read_sst(SstReader(std::move(pieces)), book.strings_));
    }
  }
  return std::optional<XlsBook>(std::move(book));
}

// `index` must be below the number of sheets. The book is not changed, and every call starts from
// the sheet's own offset.
Status<> XlsBook::read_sheet(std::size_t index, SheetCells& cells, const std::stop_token& stop) const {
  const std::string_view data = stream_;
  std::size_t at = sheets_[index].offset;
  const std::optional<Record> bof = next_record(data, at);
  if (!bof || bof->type != kBof) return broken("a sheet does not start where the workbook says");
  // Substreams of embedded charts lie inside a sheet's, each from its BOF to its EOF.
  std::size_t depth = 1;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pending_text;  // a formula's text follows
  // `make_text` is called only for a wanted cell, which saves the work for all others. A column
  // past the limit is dropped without being covered.
  auto add = [&cells](std::uint32_t row, std::uint32_t column, auto&& make_text) -> Status<> {
    if (column >= kMaxSheetColumns) return done;
    if (!cells.wants(row, column)) {
      cells.cover(row, column);
      return done;
    }
    ASSIGN_OR_RETURN(const std::string text, make_text());
    cells.add(row, column, text);
    return done;
  };
  auto number = [](double value) { return [value]() -> Result<std::string> { return number_text(value); }; };
  auto fixed = [](std::string text) { return [text]() -> Result<std::string> { return text; }; };
  for (unsigned count = 1;; ++count) {
    if (count % kStopCheckEvery == 0 && stop.stop_requested()) return fail(std::string(kStoppedText));
    const std::optional<Record> record = next_record(data, at);
    if (!record) return done;  // a sheet cut short keeps the cells it has
    const std::string_view r = record->data;
    // The EOF of an embedded chart brings the depth from 2 back to 1 and reading goes on; the
    // sheet's own brings it to 0 and ends it. Records at a greater depth belong to the chart and
    // must not be taken for cells.
    if (record->type == kBof) ++depth;
    if (record->type == kEof && --depth == 0) return done;
    if (depth > 1) continue;
    switch (record->type) {
      case kNumber:
        // The 14 bytes are row, column and format index at 2 bytes each, then a double of 8.
        if (r.size() >= 14) TRY(add(u16(r, 0), u16(r, 2), number(f64(r, 6))));
        break;
      case kRk:
        if (r.size() >= 10) TRY(add(u16(r, 0), u16(r, 2), number(rk_value(u32(r, 6)))));
        break;
      case kMulRk:
        // The row, the first column, then an XF index and an RK value per cell, then the last column.
        for (std::size_t i = 0; r.size() >= 6 && i < (r.size() - 6) / 6; ++i) {
          // A record of 18 bytes holds (18 - 6) / 6 = 2 cells, with their RK values at bytes 6 and
          // 12.
          const auto column = static_cast<std::uint32_t>(u16(r, 2) + i);
          TRY(add(u16(r, 0), column, number(rk_value(u32(r, 4 + 6 * i + 2)))));
        }
        break;
      case kLabelSst:
        if (r.size() >= 10) {
          const std::uint32_t item = u32(r, 6);
          // The lookup runs inside `make_text`, so an index without a string fails the sheet only
          // when its cell is wanted.
          TRY(add(u16(r, 0), u16(r, 2), [this, item]() -> Result<std::string> {
            const std::optional<std::string_view> text = strings_.at(item);
            if (!text) {
              return fail("a cell refers to the shared string " + std::to_string(item) +
                          ", which the workbook lacks");
            }
            return std::string(*text);
          }));
        }
        break;
      case kLabel:
      case kRichString:
        if (r.size() >= 8) TRY(add(u16(r, 0), u16(r, 2), fixed(unicode_chars(r, 8, u16(r, 6)))));
        break;
      case kBoolErr:
        if (r.size() >= 8) {
          const auto value = static_cast<unsigned char>(r[6]);
          // Byte 7 tells whether byte 6 is an error code or a truth value.
          TRY(add(u16(r, 0), u16(r, 2),
                  fixed(r[7] != 0 ? error_code_text(value) : (value != 0 ? "true" : "false"))));
        }
        break;
      case kFormula: {
        // A text still awaited by an earlier formula is given up here, so that it cannot land in
        // the wrong cell.
        pending_text.reset();
        if (r.size() < 14) break;
        const std::uint32_t row = u16(r, 0);
        const std::uint32_t column = u16(r, 2);
        // These are the top two bytes of the result read as a double. Both at 0xFF would make it a
        // NaN, which leaves the pattern free to mark other kinds of result.
        if (u16(r, 12) != 0xFFFF) {
          TRY(add(row, column, number(f64(r, 6))));
          break;
        }
        // A result that is no number: its kind in the first byte, the value in the third.
        const auto value = static_cast<unsigned char>(r[8]);
        switch (static_cast<unsigned char>(r[6])) {
          // The text itself comes in a later kString record, which does not say where it belongs,
          // so the place is kept until then.
          case 0: pending_text.emplace(row, column); break;
          case 1: TRY(add(row, column, fixed(value != 0 ? "true" : "false"))); break;
          case 2: TRY(add(row, column, fixed(error_code_text(value)))); break;
          case 3: TRY(add(row, column, fixed(""))); break;
          default: break;
        }
        break;
      }
      case kString:
        // Records of other types may stand between the formula and its text without clearing the
        // place. A string that no formula waits for is ignored, and each place is used at most
        // once.
        if (pending_text && r.size() >= 3) {
          TRY(add(pending_text->first, pending_text->second, fixed(unicode_chars(r, 2, u16(r, 0)))));
        }
        pending_text.reset();
        break;
      default: break;
    }
  }
}

}  // namespace orvanta::documents
