// folder_read: the text of a file in a shared folder (plain text, Word, spreadsheets, PDF) or,
// for a picture, the picture itself.
#include <algorithm>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "base/text_cuts.hpp"
#include "folders/folder_tool_parts.hpp"
#include "platform/file.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using json::Json;
using state::Folder;

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;
// A stop request is looked at once per piece, so this size bounds how much is still read after one
// arrives.
constexpr std::size_t kReadChunk = 1024 * 1024;

struct PictureKind {
  std::string_view extension;
  std::string_view media_type;
};
// Matched exactly and in lower case, which relies on file_extension having lowered the name:
// photo.JPG gives jpg and is found here.
constexpr PictureKind kPictures[] = {
    {"png", "image/png"}, {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
    {"gif", "image/gif"}, {"webp", "image/webp"},
};

std::optional<std::string_view> picture_media_type(const std::optional<std::string>& extension) {
  if (!extension) return std::nullopt;
  for (const PictureKind& kind : kPictures) {
    if (kind.extension == *extension) return kind.media_type;
  }
  return std::nullopt;
}

// The whole file, read in pieces so that a stop request ends the read soon.
Result<std::string> read_whole(platform::File& file, std::uint64_t size, const std::stop_token& stop) {
  std::string bytes;
  // The size only sets how much memory is taken at the start, so callers check it against their
  // limit first. The loop ends when a read gives 0 bytes, whatever the size said, so a file that
  // shrank meanwhile is returned as it was read.
  bytes.reserve(static_cast<std::size_t>(size));
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    if (stop.stop_requested()) return fail(std::string(documents::kStoppedText));
    const Result<std::size_t, int> got = file.read(chunk.data(), chunk.size());
    if (!got) return fail(platform::os_error_text(got.error()));
    if (*got == 0) return bytes;
    bytes.append(chunk.data(), *got);
    // A file that grows while it is read stays within the limit it was checked against.
    if (bytes.size() > kMaxReadBytes) return fail("That file is larger than 50 MB.");
  }
}

// Plain text is read whole, without the limit the document readers are given, so the cut to the
// answer's length is made here.
Json text_answer(std::string_view text) { return Json{{"text", text::truncate_text(text)}}; }

}  // namespace

std::optional<std::string> file_extension(std::string_view name) {
  const std::size_t point = name.rfind('.');
  // archive.tar.gz gives gz and .profile gives none, while a name that ends in its point, like
  // notes., gives an empty extension, which is not the same as none.
  if (point == std::string_view::npos || point == 0) return std::nullopt;
  return text::to_lower(text::decode_utf8_lossy(name.substr(point + 1)));
}

// The file is opened once and its kind and size are asked of the open file, so the checks and the
// reads concern the same file even if its name passes to another meanwhile. After that the
// extension alone picks the reader, and whatever has no reader of its own is tried as text.
Result<Json> read_in_folder(const Folder& folder, const Json& args, const OwnFiles& own_files,
                            const documents::PdfReading& pdf, const std::stop_token& stop) {
  const std::string path_arg = json::text_member(args, "path");
  ASSIGN_OR_RETURN(const ResolvedPath resolved, resolve_in_folder(folder.path, path_arg, true, own_files));
  const std::optional<std::string> extension = file_extension(platform::file_name(resolved.existing));
  // Opened without following any link, and without waiting should it be a pipe. A document that
  // cannot be opened fails as its reader fails.
  Result<platform::File> opened = open_file_no_follow(resolved.existing);
  if (!opened) return fail(documents::open_failure_text(extension.value_or(""), std::move(opened).error()));
  platform::File file = std::move(*opened);
  const Result<platform::FileInfo, int> info = file.info();
  if (!info) return fail(platform::os_error_text(info.error()));
  if (info->kind == platform::EntryKind::Folder) return fail("That is a folder: list it with folder_list.");
  // A pipe, a device or a socket has no content to read: reading one would wait for ever.
  if (info->kind != platform::EntryKind::File)
    return fail("That is not a regular file, so it cannot be read.");
  const std::uint64_t size = info->size;

  if (const std::optional<std::string_view> media_type = picture_media_type(extension)) {
    if (size > kMaxPictureBytes) {
      return fail("That picture is larger than " + std::to_string(kMaxPictureBytes / kMegabyte) + " MB.");
    }
    ASSIGN_OR_RETURN(const std::string bytes, read_whole(file, size, stop));
    // Checked again because the file can grow after the first check: one of 9 MB may be 11 MB by
    // the end of the read, and read_whole itself refuses only above the larger limit for all
    // files.
    if (bytes.size() > kMaxPictureBytes) {
      return fail("That picture is larger than " + std::to_string(kMaxPictureBytes / kMegabyte) + " MB.");
    }
    Json answer = Json::object();
    answer["text"] = "Shown to the person in the chat: " + path_arg +
                     ". Pictures from local folders are not shown to you.";
    // Base64 makes 4 characters of every 3 bytes, so a picture at the 10 MB limit adds about 13.3
    // MB to the answer.
    answer["picture"] = Json{{"media_type", *media_type}, {"data", base64_encode(bytes)}};
    return answer;
  }
  if (size > kMaxReadBytes)
    return fail("That file is larger than " + std::to_string(kMaxReadBytes / kMegabyte) + " MB.");

  // A missing extension compares unequal to each of these names, so a file called README passes
  // them all and reaches the text branch.
  if (extension == "docx") {
    ASSIGN_OR_RETURN(const std::string text, documents::read_word(file, text::kTextAnswerLimit, stop));
    return text_answer(text);
  }
  // The extension is tested before it is dereferenced, since a name without one holds no value to
  // hand over.
  if (const std::optional<documents::WorkbookKind> kind =
          extension ? documents::workbook_kind(*extension) : std::nullopt) {
    ASSIGN_OR_RETURN(const std::string text,
                     documents::read_spreadsheet(file, *kind, json::text_member(args, "sheet"),
                                                 kSheetRowLimit, text::kTextAnswerLimit, stop));
    return text_answer(text);
  }
  if (extension == "pdf") {
    // The settings are shared and constant, so the text limit is set on a copy.
    documents::PdfReading reading = pdf;
    reading.text_limit = text::kTextAnswerLimit;
    Result<std::string> text = documents::read_pdf_text(file, reading, stop);
    if (!text) {
      // A stop is not a fault of the PDF, so its text goes back unchanged, without the prefix the
      // other errors get.
      if (text.error() == documents::kStoppedText) return fail(std::move(text).error());
      return fail("This PDF could not be read: " + text.error());
    }
    return text_answer(*text);
  }
  ASSIGN_OR_RETURN(const std::string bytes, read_whole(file, size, stop));
  // A zero byte near the start marks the file as binary. UTF-16 text in Latin letters has such
  // bytes too and is refused with it. A file shorter than the probe is looked at whole, and an
  // empty one passes and gives an empty text.
  const std::string_view probe = std::string_view(bytes).substr(0, kTextProbeBytes);
  if (probe.find('\0') != std::string_view::npos) {
    return fail("This kind of file cannot be read as text (it reads text, Word, Excel, PDF and pictures).");
  }
  return text_answer(text::decode_utf8_lossy(bytes));
}

}  // namespace orvanta::folders
