// Workbooks of the Office Open XML kind (xlsx, xlsm): the sheet list of xl/workbook.xml, the
// shared strings, and each sheet's cells from its sheetData, read as a stream.
#include <charconv>
#include <map>
#include <optional>
#include <system_error>

#include "documents/document_text.hpp"
#include "documents/shared_strings.hpp"
#include "documents/workbook.hpp"
#include "documents/xml_names.hpp"
#include "documents/xml_pull.hpp"
#include "documents/zip_archive.hpp"

namespace orvanta::documents {
namespace {

// Counted in XML events, not in rows or cells. The counters start at 1, so the stop token is first
// asked just before event 4096 is read, then before 8192; a shorter part is read without asking.
constexpr unsigned kStopCheckEvery = 4096;

// SpreadsheetML's namespace (transitional, strict) and that of the relationship ids.
constexpr std::string_view kMainSpaces[] = {"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                                            "http://purl.oclc.org/ooxml/spreadsheetml/main"};
constexpr std::string_view kRelationshipSpaces[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships"};

// Takes arrays of exactly two, so a table of another length fails to compile instead of being
// searched in part.
bool in_spaces(std::string_view space, const std::string_view (&spaces)[2]) {
  return space == spaces[0] || space == spaces[1];
}

// An element's name, and whether it is SpreadsheetML's (or in no namespace), judged once.
struct SheetName {
  // A view into the event's name, so it must not be kept past the reader's next event.
  std::string_view local;
  // False for a foreign namespace, so that an extension's own "c" or "v" is not taken for a cell
  // or a value.
  bool ours = false;
};

// XmlNamespaces gives an empty space both for no namespace and for a prefix that no element
// declares, so both count as SpreadsheetML. Events that are not elements have an empty local name
// as well, which is_element matches with nothing.
SheetName sheet_name(const XmlName& name) {
  return SheetName{name.local, name.space.empty() || in_spaces(name.space, kMainSpaces)};
}

// A SpreadsheetML element of that local name, whatever its prefix.
bool is_element(const SheetName& name, std::string_view local) { return name.ours && name.local == local; }

// The relationship id of a sheet element (r:id, in whatever prefix the part gives that namespace).
std::optional<std::string> relationship_id(const XmlNamespaces& names, std::string_view attributes) {
  for (XmlAttribute& attribute : xml_attributes(attributes)) {
    const XmlName name = names.attribute(attribute.name);
    // Also passes over sheetId, whose local name is the whole word.
    if (name.local != "id") continue;
    // The literal r:id is accepted whatever its prefix is bound to, even when it is not declared.
    if (in_spaces(name.space, kRelationshipSpaces) || attribute.name == "r:id")
      return std::move(attribute.value);
  }
  return std::nullopt;
}

// Relationship types are compared by their last segment because the transitional and strict forms
// differ before it. The tails passed in begin with '/', so they match a whole segment. The size
// test must come first, or the start given to substr would wrap around.
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The folder part of an entry name ("xl/" of "xl/workbook.xml").
std::string folder_of(std::string_view entry) {
  // Keeps the slash, so that a file name can be appended directly; an entry at the root gives an
  // empty folder.
  const std::size_t slash = entry.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(entry.substr(0, slash + 1));
}

// A relationship's target as an entry name: relative to the folder of the part that names it,
// or from the archive's root when it starts with '/'; "." and ".." resolved.
std::string entry_of_target(std::string_view base_folder, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                               : std::string(base_folder) + std::string(target);
  // With the folder "xl/" and the target "../customXml/item1.xml", "xl" is pushed, popped by "..",
  // and "customXml/item1.xml" is left. The target "/xl/worksheets/sheet1.xml" ignores the folder.
  std::vector<std::string> parts;
  std::size_t at = 0;
  // The bound is inclusive and the last step sets at to size + 1, which ends the loop; after a
  // trailing '/' it runs once more on an empty part, which is dropped.
  while (at <= joined.size()) {
    std::size_t slash = joined.find('/', at);
    if (slash == std::string::npos) slash = joined.size();
    const std::string part = joined.substr(at, slash - at);
    if (part == "..") {
      // At the root there is nothing to go up from, so ".." is passed over and the result cannot
      // lead above the archive's root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string entry;
  for (const std::string& part : parts) {
    if (!entry.empty()) entry += '/';
    entry += part;
  }
  return entry;
}

// The returned source holds a reference, so the entry reader must outlive the XmlPullReader built
// on it. Callers ensure this by declaring the entry first.
XmlSource source_of(ZipEntryReader& reader) {
  return [&reader](char* buffer, std::size_t size) { return reader.read(buffer, size); };
}

// The type is the text as stored, empty when missing; the entry has already been through
// entry_of_target and can be given to the archive as it is.
struct Relationship {
  std::string type;
  std::string entry;
};

// The relationships of a part, by id; an archive without the rels entry has none.
Result<std::map<std::string, Relationship>> read_relationships(ZipArchive& archive, std::string_view part) {
  std::map<std::string, Relationship> found;
  // For "xl/workbook.xml" the folder is "xl/", the name "workbook.xml" and the rels entry
  // "xl/_rels/workbook.xml.rels".
  const std::string folder = folder_of(part);
  const std::string name = std::string(part.substr(folder.size()));
  const std::string rels = folder + "_rels/" + name + ".rels";
  if (!archive.has(rels)) return found;
  ASSIGN_OR_RETURN(ZipEntryReader entry, archive.open_entry(rels));
  XmlPullReader reader(source_of(entry));
  for (;;) {
    ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
    if (event.kind == XmlEventKind::End) return found;
    // Both kinds are tested because a self-closed element comes as one EmptyElement event, with no
    // start or end.
    if ((event.kind != XmlEventKind::StartElement && event.kind != XmlEventKind::EmptyElement) ||
        xml_local_name(event.name) != "Relationship") {
      continue;
    }
    std::optional<std::string> id = xml_attribute(event.attributes, "Id");
    std::optional<std::string> target = xml_attribute(event.attributes, "Target");
    if (!id || !target) continue;
    // Targets are relative to the folder of the part itself, not to the _rels folder this entry
    // lies in. A repeated id replaces the earlier one.
    found[*id] =
        Relationship{xml_attribute(event.attributes, "Type").value_or(""), entry_of_target(folder, *target)};
  }
}

// Collects the text of `t` elements inside one string item (`si`, or a cell's `is`), passing
// over phonetic runs (`rPh`), which repeat the text's reading.
class RichText {
 public:
  // Handles one event inside the item, of that name.
  void take(const XmlEvent& event, const SheetName& name) {
    // An item may hold several formatted runs, each with its own t; their texts are joined, so
    // "ab" and "cd" give "abcd".
    switch (event.kind) {
      case XmlEventKind::StartElement:
        // Only a start tag counts. A self-closed rPh has no end event, so counting it would shut
        // off the text of the rest of the item.
        if (is_element(name, "rPh")) ++phonetic_;
        if (is_element(name, "t") && phonetic_ == 0) in_text_ = true;
        break;
      case XmlEventKind::EndElement:
        if (is_element(name, "rPh") && phonetic_ > 0) --phonetic_;
        if (is_element(name, "t")) in_text_ = false;
        break;
      // Past the most the string table holds, the item fails as it is added.
      case XmlEventKind::Text:
      case XmlEventKind::CData:
        // The size is tested before the append, so the text can pass the limit by one event's
        // length and then stops growing.
        if (in_text_ && text_.size() <= kMaxSharedTextBytes) text_ += event.text;
        break;
      case XmlEventKind::Reference:
        if (in_text_ && text_.size() <= kMaxSharedTextBytes) append_xml_reference(text_, event.name);
        break;
      default: break;
    }
  }
  // Not const, so that a caller can move the text out; reset must run before the next item is
  // taken.
  std::string& text() { return text_; }
  void reset() {
    text_.clear();
    in_text_ = false;
    phonetic_ = 0;
  }

 private:
  std::string text_;
  bool in_text_ = false;
  int phonetic_ = 0;
};

// open must succeed before the other methods are of use, as it fills the sheet list. read_sheet
// then streams one sheet from the archive at a time, and the first sheet with cells also loads the
// shared strings that later sheets reuse.
class XlsxWorkbook final : public Workbook {
 public:
  XlsxWorkbook(ZipArchive archive) : archive_(std::move(archive)) {}

  Status<> open() {
    std::string workbook = "xl/workbook.xml";
    ASSIGN_OR_RETURN(auto package, read_relationships(archive_, ".rels"));
    for (const auto& [id, relationship] : package) {
      if (ends_with(relationship.type, "/officeDocument")) workbook = relationship.entry;
    }
    // Sheet elements name their part by id alone, so this map must be complete before the workbook
    // part is read.
    ASSIGN_OR_RETURN(auto relationships, read_relationships(archive_, workbook));
    for (const auto& [id, relationship] : relationships) {
      if (ends_with(relationship.type, "/sharedStrings")) shared_strings_entry_ = relationship.entry;
    }
    ASSIGN_OR_RETURN(ZipEntryReader entry, archive_.open_entry(workbook));
    XmlPullReader reader(source_of(entry));
    XmlNamespaces names;
    for (;;) {
      ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
      if (event.kind == XmlEventKind::End) break;
      // Asked for every event, ahead of the filter below, because XmlNamespaces tracks scopes
      // correctly only when it sees each element event in order.
      const SheetName name = sheet_name(names.element(event, reader.depth()));
      if ((event.kind != XmlEventKind::StartElement && event.kind != XmlEventKind::EmptyElement) ||
          !is_element(name, "sheet")) {
        continue;
      }
      Sheet sheet;
      sheet.name = xml_attribute(event.attributes, "name").value_or("");
      const std::optional<std::string> id = relationship_id(names, event.attributes);
      // A sheet whose id is missing or unknown is still listed, so that positions keep to the
      // workbook's order.
      if (id) {
        if (const auto found = relationships.find(*id); found != relationships.end()) {
          sheet.entry = found->second.entry;
          sheet.has_cells =
              !ends_with(found->second.type, "/chartsheet") && !ends_with(found->second.type, "/dialogsheet");
        }
      }
      // Both lists grow together, so one index serves for both. The name is copied here before the
      // sheet is moved from.
      names_.push_back(sheet.name);
      sheets_.push_back(std::move(sheet));
    }
    return done;
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  Status<> read_sheet(std::size_t index, SheetCells& cells, const std::stop_token& stop) override {
    // The index is not checked: it must be below the size of sheet_names().
    const Sheet& sheet = sheets_[index];
    // A chart sheet shows a chart, not cells: it gives its heading only.
    if (!sheet.has_cells) return done;
    if (sheet.entry.empty()) return fail("the workbook does not say where this sheet is stored");
    // Must come before the cells are read, since add_cell looks up a shared string as soon as its
    // cell ends.
    TRY(load_shared_strings(stop));
    ASSIGN_OR_RETURN(ZipEntryReader entry, archive_.open_entry(sheet.entry));
    XmlPullReader reader(source_of(entry));
    return read_cells(reader, cells, stop);
  }

 private:
  struct Sheet {
    std::string name;
    // Empty when no relationship was found for the sheet, which read_sheet reports as a failure.
    std::string entry;
    bool has_cells = true;
  };

  Status<> load_shared_strings(const std::stop_token& stop) {
    if (strings_loaded_) return done;
    strings_loaded_ = true;
    // No relationship named the table, so its customary place is tried.
    if (shared_strings_entry_.empty()) shared_strings_entry_ = "xl/sharedStrings.xml";
    // A workbook without a table is valid: strings_ stays empty, and only a cell that refers to a
    // shared string fails.
    if (!archive_.has(shared_strings_entry_)) return done;
    ASSIGN_OR_RETURN(ZipEntryReader entry, archive_.open_entry(shared_strings_entry_));
    XmlPullReader reader(source_of(entry));
    XmlNamespaces names;
    RichText item;
    bool in_item = false;
    for (unsigned count = 1;; ++count) {
      if (count % kStopCheckEvery == 0 && stop.stop_requested()) return fail(std::string(kStoppedText));
      ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
      if (event.kind == XmlEventKind::End) return done;
      const SheetName name = sheet_name(names.element(event, reader.depth()));
      if (is_element(name, "si")) {
        // Cells name strings by position, so an empty item must take its place too. With "a", a
        // self-closed si and "b", the text "b" has index 2; leaving out the empty one would shift
        // it to 1.
        if (event.kind == XmlEventKind::EmptyElement) TRY(strings_.add(""));
        if (event.kind == XmlEventKind::StartElement) {
          in_item = true;
          item.reset();
        }
        if (event.kind == XmlEventKind::EndElement) {
          in_item = false;
          TRY(strings_.add(item.text()));
        }
        continue;
      }
      // Outside an item nothing is kept, which drops the white space between items.
      if (in_item) item.take(event, name);
    }
  }

  // Where a cell's value is read from while its element is open.
  enum class Part { None, Value, Inline };

  // A cell is put together over several events: the start of c gives its position and type, v or
  // is gives its value, and the end of c adds it. A self-closed c has no end event, so it only
  // moves the column on.
  Status<> read_cells(XmlPullReader& reader, SheetCells& cells, const std::stop_token& stop) {
    std::int64_t row = -1;     // the current row, 0-based
    std::int64_t column = -1;  // the last cell's column in that row
    std::string type;
    std::string value;
    // Kept apart from an empty value: a cell with an open but empty v is added, while one that has
    // only formatting is not.
    bool has_value = false;
    Part part = Part::None;
    RichText inline_text;
    XmlNamespaces names;
    for (unsigned count = 1;; ++count) {
      if (count % kStopCheckEvery == 0 && stop.stop_requested()) return fail(std::string(kStoppedText));
      ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
      const SheetName name = sheet_name(names.element(event, reader.depth()));
      switch (event.kind) {
        case XmlEventKind::End: return done;
        case XmlEventKind::StartElement:
        case XmlEventKind::EmptyElement: {
          const bool empty = event.kind == XmlEventKind::EmptyElement;
          // Tested first, so that elements inside an inline string go to RichText and are never
          // taken for rows, cells or values.
          if (part == Part::Inline) {
            inline_text.take(event, name);
          } else if (is_element(name, "row")) {
            TRY(start_row(event.attributes, row));
            // The first cell without a reference then lands in column 0.
            column = -1;
          } else if (is_element(name, "c")) {
            TRY(start_cell(event.attributes, row, column));
            type = xml_attribute(event.attributes, "t").value_or("n");
            value.clear();
            has_value = false;
          } else if (is_element(name, "v") && !empty) {
            part = Part::Value;
            has_value = true;
          } else if (is_element(name, "is") && !empty) {
            part = Part::Inline;
            has_value = true;
            inline_text.reset();
          }
          break;
        }
        case XmlEventKind::EndElement:
          if (part == Part::Inline && !is_element(name, "is")) {
            inline_text.take(event, name);
          } else if (is_element(name, "v") || is_element(name, "is")) {
            if (part == Part::Inline) value = std::move(inline_text.text());
            part = Part::None;
          } else if (is_element(name, "c") && has_value) {
            TRY(add_cell(cells, static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), type,
                         value));
          }
          break;
        case XmlEventKind::Text:
        case XmlEventKind::CData:
          // Appended, not assigned, since one value can come in pieces: "a&amp;b" arrives as a
          // text, a reference and a text.
          if (part == Part::Value) value += event.text;
          if (part == Part::Inline) inline_text.take(event, name);
          break;
        case XmlEventKind::Reference:
          if (part == Part::Value) append_xml_reference(value, event.name);
          if (part == Part::Inline) inline_text.take(event, name);
          break;
        default: break;
      }
    }
  }

  // The attribute r counts from 1, so "5" gives row 4. A row without it follows the last one, and
  // the starting -1 makes the first such row 0.
  static Status<> start_row(std::string_view attributes, std::int64_t& row) {
    if (const std::optional<std::string> number = xml_attribute(attributes, "r")) {
      std::uint64_t parsed = 0;
      const auto [end, error] = std::from_chars(number->data(), number->data() + number->size(), parsed);
      // The whole attribute must be a number from 1 to 1048576; "12x", "0" and "-3" are refused.
      if (error != std::errc() || end != number->data() + number->size() || parsed == 0 ||
          parsed > kMaxSheetRows) {
        return fail("row " + *number + " lies outside the largest sheet (1048576 rows)");
      }
      row = static_cast<std::int64_t>(parsed) - 1;
    } else {
      ++row;
    }
    // Only counted rows can fail here: after row index 1048575, a row without a number becomes
    // 1048576.
    if (row >= kMaxSheetRows) return fail("the sheet has more than 1048576 rows");
    return done;
  }

  // A reference sets both row and column, overriding the number of the row element around it.
  // After "C5" (row 4, column 2), a cell without a reference takes column 3 of the same row.
  static Status<> start_cell(std::string_view attributes, std::int64_t& row, std::int64_t& column) {
    if (const std::optional<std::string> reference = xml_attribute(attributes, "r")) {
      std::uint32_t cell_row = 0;
      std::uint32_t cell_column = 0;
      if (!parse_cell_reference(*reference, cell_row, cell_column)) {
        return fail("the cell " + *reference + " lies outside the largest sheet (A1 to XFD1048576)");
      }
      row = cell_row;
      column = cell_column;
    } else {
      // A cell that comes before any row element belongs to the first row.
      if (row < 0) row = 0;
      ++column;
    }
    if (column >= kMaxSheetColumns) return fail("a row has more than 16384 cells");
    return done;
  }

  Status<> add_cell(SheetCells& cells, std::uint32_t row, std::uint32_t column, std::string_view type,
                    const std::string& value) {
    // Decided before the value is looked at, so a bad shared string index in a cell that is not
    // wanted causes no failure.
    if (!cells.wants(row, column)) {
      cells.cover(row, column);
      return done;
    }
    if (type == "s") {
      std::size_t index = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
      std::optional<std::string_view> text;
      // Looked up only when the entire value is a number: "7" asks for the eighth string, while ""
      // or "7x" leaves the text unset and fails below.
      if (error == std::errc() && end == value.data() + value.size()) text = strings_.at(index);
      if (!text) return fail("a cell refers to the shared string " + value + ", which the workbook lacks");
      cells.add(row, column, *text);
    } else if (type == "b") {
      cells.add(row, column, value == "1" || value == "true" ? "true" : "false");
    } else if (type == "e") {
      cells.add(row, column, error_value_text(value));
    } else if (type == "n") {
      double number = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      // A value that is not one whole number, such as "12abc" or one beyond the range of a double,
      // is kept as stored instead of being lost.
      const bool whole = error == std::errc() && end == value.data() + value.size();
      cells.add(row, column, whole ? number_text(number) : value);
    } else {
      // "str", "inlineStr" and "d" (an ISO 8601 date) are texts as stored.
      cells.add(row, column, value);
    }
    return done;
  }

  ZipArchive archive_;
  std::vector<std::string> names_;
  std::vector<Sheet> sheets_;
  std::string shared_strings_entry_;
  bool strings_loaded_ = false;
  SharedStrings strings_;
};

}  // namespace

// The workbook is handed out only after open has filled its sheet list; if that fails, the
// workbook and its archive are released here.
Result<std::unique_ptr<Workbook>> open_xlsx(const platform::File& file) {
  ASSIGN_OR_RETURN(ZipArchive archive, ZipArchive::open(file));
  auto workbook = std::make_unique<XlsxWorkbook>(std::move(archive));
  TRY(workbook->open());
  return std::unique_ptr<Workbook>(std::move(workbook));
}

}  // namespace orvanta::documents
