// Documents made by the tests: ZIP archives written with libzip (Word files, xlsx and ods
// workbooks) and PDF files from a tiny generator of our own.
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvanta::testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP archive of `entries` (name, content) at `path`, compressed.
inline void write_zip(const std::string& path, const ZipEntries& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops what an existing file held, so one path can be written again and again.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : entries) {
    // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees it,
    // and reads it only in zip_close. So `entries` must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    // Once added, the source belongs to the archive; after a failed add it is still ours to free.
    // ZIP_FL_OVERWRITE lets a later entry replace an earlier one of the same name.
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed");
    }
  }
  // Compressing and writing happen here, so errors of the disk or of the content show up only now.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

inline constexpr const char* kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// A Word file whose body holds `body` (paragraphs and the like).
inline ZipEntries word_entries(const std::string& body) {
  // The body is pasted in as it is: it must be well-formed XML, with its own escapes, and can use
  // only the prefixes w and mc.
  return {{"[Content_Types].xml", "<Types/>"},
          {"word/document.xml",
           std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") +
               kWordNamespaces + "><w:body>" + body + "</w:body></w:document>"}};
}

// The name goes into an attribute and the rows into an element without escaping, so a test that
// needs & or < writes the entity itself.
struct XlsxSheet {
  std::string name;
  std::string sheet_data;  // the rows, inside <sheetData>
  bool chart = false;      // a chart sheet (its content is not read)
};

// An xlsx workbook of `sheets`, with `shared` as its shared strings.
inline ZipEntries xlsx_entries(const std::vector<XlsxSheet>& sheets,
                               const std::vector<std::string>& shared = {}) {
  std::string workbook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  ZipEntries entries;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // The number n ties three places together: the sheet's r:id in the workbook, the Id of its
    // relationship, and its part's name. A chart sheet in second place gets rId2 and the target
    // chartsheets/sheet2.xml, stored as xl/chartsheets/sheet2.xml because targets are relative to
    // xl/.
    const std::string n = std::to_string(i + 1);
    const XlsxSheet& sheet = sheets[i];
    workbook += "<sheet name=\"" + sheet.name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    const std::string kind = sheet.chart ? "chartsheet" : "worksheet";
    const std::string target =
        sheet.chart ? "chartsheets/sheet" + n + ".xml" : "worksheets/sheet" + n + ".xml";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + kind +
            "\" Target=\"" + target + "\"/>";
    // For a chart sheet sheet_data is left out altogether.
    entries.emplace_back("xl/" + target, sheet.chart ? "<chartsheet><drawing r:id=\"x\"/></chartsheet>"
                                                     : "<worksheet><sheetData>" + sheet.sheet_data +
                                                           "</sheetData></worksheet>");
  }
  workbook += "</sheets></workbook>";
  // The Id rIdS cannot clash with a sheet's, which ends in a number.
  rels +=
      "<Relationship Id=\"rIdS\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
      "Target=\"sharedStrings.xml\"/></Relationships>";
  std::string strings = "<sst>";
  // A string's position is its index: a cell of type "s" with the value 0 shows shared[0].
  for (const std::string& text : shared) strings += "<si><t>" + text + "</t></si>";
  strings += "</sst>";
  entries.emplace_back("xl/workbook.xml", workbook);
  entries.emplace_back("xl/_rels/workbook.xml.rels", rels);
  entries.emplace_back("xl/sharedStrings.xml", strings);
  entries.emplace_back(
      "_rels/.rels",
      "<Relationships><Relationship Id=\"r1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>");
  return entries;
}

// An ods workbook whose spreadsheet body is `tables` (table:table elements).
inline ZipEntries ods_entries(const std::string& tables) {
  // The tables are inserted unescaped and can use the prefixes office, table and text, which the
  // root element declares.
  return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
          {"content.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
               tables + "</office:spreadsheet></office:body></office:document-content>"}};
}

// A PDF of one page per element of `pages`, each page's lines (split at '\n') in Helvetica.
inline std::string make_pdf(const std::vector<std::string>& pages) {
  // Objects are numbered by position, objects[0] being object 1, so the order of the push_back
  // calls must agree with the numbers written into the references.
  std::vector<std::string> objects;
  const std::size_t count = pages.size();
  // 1: catalog, 2: pages, 3: font, then a page and its content for each page.
  std::string kids;
  // Page i is object 4 + 2i and its content 5 + 2i: two pages give the kids 4 and 6, with contents
  // 5 and 7.
  for (std::size_t i = 0; i < count; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < count; ++i) {
    // Text starts at 72, 720 in 12 point type, and each T* moves down by the 14 that TL sets.
    // Nothing wraps or starts a new page, so long lines and long pages run off the sheet.
    std::string stream = "BT /F1 12 Tf 14 TL 72 720 Td ";
    std::size_t at = 0;
    const std::string& page = pages[i];
    // The <= gives an empty page one empty line, and a page that ends in '\n' an empty last line.
    // For "a\nb" the lines start at 0 and 2, then at becomes 4, past the size of 3, and the loop
    // ends.
    while (at <= page.size()) {
      std::size_t end = page.find('\n', at);
      if (end == std::string::npos) end = page.size();
      std::string line;
      for (const char c : page.substr(at, end - at)) {
        // Parentheses delimit a PDF string and the backslash escapes, so "(two)" is written as
        // "\(two\)".
        if (c == '(' || c == ')' || c == '\\') line += '\\';
        line += c;
      }
      stream += "(" + line + ") Tj T* ";
      at = end + 1;
    }
    stream += "ET";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(5 + 2 * i) + " 0 R >>");
    // Length counts the stream's bytes alone, without the line feed before endstream.
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's number. The
    // header has 9 bytes, which puts object 1 at offset 9.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    // Each entry must be exactly 20 bytes, so the offset is padded to ten digits: 9 becomes
    // 0000000009. The space before the line feed is part of that width.
    std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace orvanta::testing
