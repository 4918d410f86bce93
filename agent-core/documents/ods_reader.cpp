// Workbooks of the OpenDocument kind (ods): every sheet is a table:table of content.xml. Rows and
// cells may stand for many (number-rows-repeated, number-columns-repeated); the repeats are
// handed on only as far as they can reach the kept text, and otherwise only widen the used range.
#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "documents/document_text.hpp"
#include "documents/workbook.hpp"
#include "documents/xml_names.hpp"
#include "documents/xml_pull.hpp"
#include "documents/zip_archive.hpp"

namespace orvanta::documents {
namespace {

// Streams content.xml from the zip archive and turns each outermost table into rows of text cells.
// The first pass only gathers sheet names; later reads walk the tables by number, going back to
// the beginning only when the wanted table has already been passed. Within a table, each cell's
// events build up one value, values become runs of equal cells, and a finished row hands its runs
// to the caller's SheetCells. The XML reader and the namespace state advance together, so every
// event taken from the reader must also go through the namespaces.
constexpr std::string_view kContentEntry = "content.xml";
constexpr XmlSpace kOffice{"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"};
constexpr XmlSpace kTable{"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"};
constexpr XmlSpace kText{"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"};
constexpr XmlSpace kCalcExtension{"calcext",
                                  "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"};
// Counted in XML events: the stop token is looked at on the 4096th event of a loop, then on each
// 4096th after it.
constexpr unsigned kStopCheckEvery = 4096;
// The most blanks one text:s element stands for.
constexpr std::uint64_t kMaxSpaces = 1024;

// Gives 1 for whatever is not a plain positive number, so an element stands for at least itself:
// "3" gives 3, while "3x", "-2", "0", a number too large for 64 bits and a missing attribute all
// give 1. Large counts come back as they are, and the callers apply their own limits.
std::uint64_t repeat_count(const XmlNamespaces& names, std::string_view attributes, const XmlSpace& space,
                           std::string_view local) {
  const std::optional<std::string> text = names.attribute_value(attributes, space, local);
  if (!text) return 1;
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
  if (error != std::errc() || end != text->data() + text->size() || count == 0) return 1;
  return count;
}

// Covered cells lie under a merged neighbour but still take up columns; without them the cells to
// their right would move left.
bool is_cell(const XmlNamespaces& names, const XmlEvent& event, const XmlName& name) {
  return names.is(event, name, kTable, "table-cell") || names.is(event, name, kTable, "covered-table-cell");
}

// One cell element: the kind of its value from its attributes, its text from its paragraphs.
class OdsCell {
 public:
  // `text_budget`: the characters of the cell's text worth keeping; past them no more is built.
  void start(const XmlNamespaces& names, std::string_view attributes, std::size_t text_budget) {
    *this = OdsCell();
    // One OdsCell serves a whole table, so everything left by the cell before is cleared first,
    // open paragraph and annotation counts included.
    text_ = TextBuilder(text_budget);
    repeat_ = repeat_count(names, attributes, kTable, "number-columns-repeated");
    auto attribute = [&](const XmlSpace& space, std::string_view local) {
      return names.attribute_value(attributes, space, local);
    };
    const std::string type = attribute(kOffice, "value-type").value_or("");
    const std::string extended = attribute(kCalcExtension, "value-type").value_or("");
    // Tested before the office type, so a cell marked as an error takes its text from its
    // paragraphs whatever else its attributes say.
    if (extended == "error") {
      kind_ = Kind::Error;
    } else if (type == "float" || type == "percentage" || type == "currency") {
      kind_ = Kind::Fixed;
      const std::string value = attribute(kOffice, "value").value_or("");
      double number = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      // A value that parses to its last character is written by number_text; any other is kept as
      // it stands in the attribute.
      fixed_ = error == std::errc() && end == value.data() + value.size() ? number_text(number) : value;
    } else if (type == "date") {
      kind_ = Kind::Fixed;
      fixed_ = attribute(kOffice, "date-value").value_or("");
    } else if (type == "time") {
      kind_ = Kind::Fixed;
      fixed_ = attribute(kOffice, "time-value").value_or("");
    } else if (type == "boolean") {
      kind_ = Kind::Fixed;
      fixed_ = attribute(kOffice, "boolean-value").value_or("false") == "true" ? "true" : "false";
    } else if (std::optional<std::string> value = attribute(kOffice, "string-value");
               type == "string" && value) {
      // A string-value attribute wins over the paragraphs, but only for cells of type string.
      kind_ = Kind::Fixed;
      fixed_ = std::move(*value);
    } else {
      // A string cell has a value even when its text is empty; a cell of no known type has one
      // only if its paragraphs give characters.
      kind_ = type == "string" ? Kind::Text : Kind::Unknown;
    }
  }

  // An event inside the cell element, of that name.
  void take(const XmlNamespaces& names, const XmlEvent& event, const XmlName& name) {
    const bool opens = event.kind == XmlEventKind::StartElement;
    // Passes over a cell's note, whose own paragraphs would otherwise join the cell's text. The
    // count follows the nesting: the annotation opens at 1, a paragraph in it makes 2, its end 1
    // again, and the annotation's end 0. Empty elements leave it unchanged, as no end event
    // follows them.
    if (annotation_ > 0) {
      if (opens) ++annotation_;
      if (event.kind == XmlEventKind::EndElement) --annotation_;
      return;
    }
    switch (event.kind) {
      case XmlEventKind::StartElement:
      case XmlEventKind::EmptyElement:
        if (names.is(event, name, kOffice, "annotation")) {
          if (opens) annotation_ = 1;
        } else if (names.is(event, name, kText, "p")) {
          // The line feed goes before each paragraph but the first, so "a" and "b" give "a\nb"
          // with none at the end. An empty paragraph counts too and keeps its line.
          if (paragraphs_++ > 0) text_.append("\n", 1);
          if (opens) ++in_paragraph_;
        } else if (in_paragraph_ > 0 && names.is(event, name, kText, "s")) {
          // The limit keeps a small element from asking for a huge text: a count of 5000 gives
          // 1024 blanks.
          text_.repeat(
              ' ', std::min<std::uint64_t>(repeat_count(names, event.attributes, kText, "c"), kMaxSpaces));
        } else if (in_paragraph_ > 0 && names.is(event, name, kText, "tab")) {
          text_.append("\t", 1);
        } else if (in_paragraph_ > 0 && names.is(event, name, kText, "line-break")) {
          text_.append("\n", 1);
        }
        break;
      case XmlEventKind::EndElement:
        if (names.is(event, name, kText, "p") && in_paragraph_ > 0) --in_paragraph_;
        break;
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        // Text outside paragraphs, such as the indentation between elements, is no part of the
        // value. Text in elements nested in a paragraph is kept, since the count stays above 0
        // until the paragraph ends.
        if (in_paragraph_ > 0) text_.append(event.text);
        break;
      case XmlEventKind::Reference:
        if (in_paragraph_ > 0) {
          std::string character;
          append_xml_reference(character, event.name);
          text_.append(character);
        }
        break;
      default: break;
    }
  }

  std::uint64_t repeat() const { return repeat_; }
  // The cell's text, or none for a cell without a value.
  std::optional<std::string> value() {
    // Moves the text out, so it is asked for once per start().
    switch (kind_) {
      case Kind::Fixed: return std::move(fixed_);
      case Kind::Error: return error_value_text(text_.take());
      case Kind::Text: return text_.take();
      case Kind::Unknown: break;
    }
    if (paragraphs_ > 0 && text_.chars() > 0) return text_.take();
    return std::nullopt;
  }

 private:
  enum class Kind { Unknown, Fixed, Text, Error };
  Kind kind_ = Kind::Unknown;
  std::uint64_t repeat_ = 1;
  std::string fixed_;
  TextBuilder text_{0};
  int paragraphs_ = 0;
  int in_paragraph_ = 0;
  int annotation_ = 0;
};

// The cells of one row element, as runs of equal cells.
struct CellRun {
  std::uint64_t column = 0;
  std::uint64_t count = 0;
  std::string text;
};

// Writes one row element as `repeat` equal rows from the zero-based `row` on. A row without values
// returns before the limits are checked, so blank filler rows repeated to the sheet's end neither
// fail nor widen the used range.
Status<> commit_row(SheetCells& cells, std::uint64_t row, std::uint64_t repeat,
                    const std::vector<CellRun>& runs) {
  if (runs.empty()) return done;
  if (row + repeat > kMaxSheetRows) return fail("the sheet reaches beyond row 1048576");
  // The last column is inclusive: a final run at column 5 with count 3 ends at column 7.
  const std::uint64_t last_column = runs.back().column + runs.back().count - 1;
  if (last_column >= kMaxSheetColumns) return fail("a row reaches beyond column XFD");
  for (std::uint64_t i = 0; i < repeat; ++i) {
    const auto at = static_cast<std::uint32_t>(row + i);
    if (!cells.wants(at, static_cast<std::uint32_t>(runs.front().column))) {
      // Neither this row nor any repeat after it can reach the kept text: only the corners of
      // what they cover still count.
      cells.cover(at, static_cast<std::uint32_t>(runs.front().column));
      cells.cover(static_cast<std::uint32_t>(row + repeat - 1), static_cast<std::uint32_t>(last_column));
      return done;
    }
    for (const CellRun& run : runs) {
      cells.add_run(at, static_cast<std::uint32_t>(run.column), static_cast<std::uint32_t>(run.count),
                    run.text);
    }
  }
  return done;
}

// Sheet indexes are the positions of the outermost tables in content.xml. open() and read_sheet()
// must count them alike, or a name would go with another sheet's cells.
class OdsWorkbook final : public Workbook {
 public:
  explicit OdsWorkbook(ZipArchive archive) : archive_(std::move(archive)) {}

  // The sheet names: one pass over content.xml.
  Status<> open() {
    TRY(restart());
    std::size_t tables_open = 0;
    for (;;) {
      ASSIGN_OR_RETURN(const XmlEvent event, reader_->next());
      if (event.kind == XmlEventKind::End) break;
      if (!is_table(event)) continue;
      if (event.kind == XmlEventKind::EndElement) {
        --tables_open;
        continue;
      }
      // A table nested in another is no sheet. A table without a name still gets an entry, the
      // empty string, so that later indexes stay right.
      if (tables_open == 0)
        sheet_names_.push_back(spaces_.attribute_value(event.attributes, kTable, "name").value_or(""));
      if (event.kind == XmlEventKind::StartElement) ++tables_open;
    }
    // This pass has used up the stream; without a reader, the first read_sheet() starts again from
    // the top.
    reader_.reset();
    return done;
  }

  const std::vector<std::string>& sheet_names() const override { return sheet_names_; }

  Status<> read_sheet(std::size_t index, SheetCells& cells, const std::stop_token& stop) override {
    // After sheet 0 has been read, next_table_ is 1: asking for sheet 2 skips one table and reads
    // on, while asking for sheet 0 again starts over.
    if (!reader_ || next_table_ > index) TRY(restart());
    // Sheets are asked for in order, so one pass over content.xml serves them all.
    for (unsigned count = 1;; ++count) {
      if (count % kStopCheckEvery == 0 && stop.stop_requested()) return fail(std::string(kStoppedText));
      ASSIGN_OR_RETURN(const XmlEvent event, reader_->next());
      if (event.kind == XmlEventKind::End) return fail("the sheet is missing from content.xml");
      if (!is_table(event) || event.kind == XmlEventKind::EndElement) continue;
      const std::size_t table = next_table_++;
      if (event.kind == XmlEventKind::EmptyElement) {
        if (table == index) return done;
        continue;
      }
      if (table == index) return read_table(cells, stop);
      // Taking in the whole table here keeps the tables nested in it from being counted as sheets.
      TRY(skip_table());
    }
  }

 private:
  Status<> restart() {
    // The reader goes first because its callback holds a plain pointer to the entry. The entry
    // lives on the heap, so that pointer stays good while the reader is in use.
    reader_.reset();
    entry_.reset();
    ASSIGN_OR_RETURN(ZipEntryReader entry, archive_.open_entry(kContentEntry));
    entry_ = std::make_unique<ZipEntryReader>(std::move(entry));
    reader_ = std::make_unique<XmlPullReader>(
        [entry = entry_.get()](char* buffer, std::size_t size) { return entry->read(buffer, size); });
    next_table_ = 0;
    spaces_ = XmlNamespaces();
    return done;
  }

  // Whether `event` is a table element; every element event passes here, in order.
  bool is_table(const XmlEvent& event) {
    const XmlName name = spaces_.element(event, reader_->depth());
    return spaces_.is(event, name, kTable, "table");
  }

  // The next event, its name taken in by the namespaces.
  Result<XmlEvent> next_named(XmlName& name) {
    ASSIGN_OR_RETURN(const XmlEvent event, reader_->next());
    name = spaces_.element(event, reader_->depth());
    return event;
  }

  // Called just after the table's start event. The depth then is the depth inside the table, so
  // only the table's own end brings it lower; the ends of nested elements do not.
  Status<> skip_table() {
    const std::size_t depth = reader_->depth();
    XmlName name;
    for (;;) {
      ASSIGN_OR_RETURN(const XmlEvent event, next_named(name));
      if (event.kind == XmlEventKind::End) return fail("content.xml ends inside a sheet");
      if (event.kind == XmlEventKind::EndElement && reader_->depth() < depth) return done;
    }
  }

  // Entered just after the table's start event. Rows are matched by name at any depth outside
  // cells, so rows wrapped in grouping elements count in the same sequence. Cells "x" repeated 2,
  // blank repeated 3, then "y" become the runs {0, 2, "x"} and {5, 1, "y"}.
  Status<> read_table(SheetCells& cells, const std::stop_token& stop) {
    const std::size_t depth = reader_->depth();
    std::uint64_t row = 0;
    std::uint64_t row_repeat = 1;
    std::uint64_t column = 0;
    bool in_row = false;
    std::size_t cell_depth = 0;  // the reader's depth inside the open cell; 0 outside cells
    OdsCell cell;
    std::vector<CellRun> runs;
    auto finish_cell = [&] {
      const std::uint64_t count = cell.repeat();
      if (std::optional<std::string> text = cell.value())
        runs.push_back(CellRun{column, count, std::move(*text)});
      // A blank cell adds no run but still moves the column on, so the cells after it keep their
      // places.
      column += count;
    };
    XmlName name;
    for (unsigned count = 1;; ++count) {
      if (count % kStopCheckEvery == 0 && stop.stop_requested()) return fail(std::string(kStoppedText));
      ASSIGN_OR_RETURN(const XmlEvent event, next_named(name));
      if (event.kind == XmlEventKind::End) return fail("content.xml ends inside a sheet");
      // While a cell is open, all events belong to it, so rows and cells of a table nested in it
      // are not taken for this sheet's.
      if (cell_depth > 0) {
        if (event.kind == XmlEventKind::EndElement && reader_->depth() < cell_depth) {
          cell_depth = 0;
          finish_cell();
        } else {
          cell.take(spaces_, event, name);
        }
        continue;
      }
      if (event.kind == XmlEventKind::EndElement && reader_->depth() < depth) return done;
      const bool opens = event.kind == XmlEventKind::StartElement;
      if (spaces_.is(event, name, kTable, "table-row")) {
        if (event.kind == XmlEventKind::EndElement) {
          TRY(commit_row(cells, row, row_repeat, runs));
          row += row_repeat;
          in_row = false;
        } else {
          row_repeat = repeat_count(spaces_, event.attributes, kTable, "number-rows-repeated");
          if (!opens) {
            // An empty row element has no end event to commit it; it only moves the row number on.
            row += row_repeat;
          } else {
            in_row = true;
            runs.clear();
            column = 0;
          }
        }
      } else if (in_row && is_cell(spaces_, event, name) && event.kind != XmlEventKind::EndElement) {
        cell.start(spaces_, event.attributes, cells.text_budget());
        if (opens) {
          cell_depth = reader_->depth();
        } else {
          // An empty cell element has no end event either, so it is finished here; its attributes
          // alone may hold a value.
          finish_cell();
        }
      }
    }
  }

  ZipArchive archive_;
  std::unique_ptr<ZipEntryReader> entry_;
  std::unique_ptr<XmlPullReader> reader_;
  XmlNamespaces spaces_;
  // How many outermost tables this pass has begun, which is also the index of the next one.
  std::size_t next_table_ = 0;
  std::vector<std::string> sheet_names_;
};

}  // namespace

// Since the name pass reads content.xml to its end, a fault that the XML reader reports anywhere
// in it fails the opening, before any sheet is read.
Result<std::unique_ptr<Workbook>> open_ods(const platform::File& file) {
  ASSIGN_OR_RETURN(ZipArchive archive, ZipArchive::open(file));
  auto workbook = std::make_unique<OdsWorkbook>(std::move(archive));
  TRY(workbook->open());
  return std::unique_ptr<Workbook>(std::move(workbook));
}

}  // namespace orvanta::documents
