// folder_read: the text of a file in a shared folder (plain text, Word, spreadsheets, PDF) or,
// for a picture, the picture itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/digest.hpp"
#include "base/text.hpp"
#include "base/text_cuts.hpp"
#include "folders/folder_tool_parts.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using json::Json;
using platform::UniqueFd;
using state::Folder;

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;
constexpr std::size_t kReadChunk = 1024 * 1024;

struct PictureKind {
  std::string_view extension;
  std::string_view media_type;
};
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
Result<std::string> read_whole(int fd, std::uint64_t size, const std::stop_token& stop) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    if (stop.stop_requested()) return fail(std::string(documents::kStoppedText));
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(platform::os_error_text(errno));
    if (got == 0) return bytes;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
    // A file that grows while it is read stays within the limit it was checked against.
    if (bytes.size() > kMaxReadBytes) return fail("That file is larger than 50 MB.");
  }
}

Json text_answer(std::string_view text) { return Json{{"text", text::truncate_text(text)}}; }

}  // namespace

std::optional<std::string> file_extension(std::string_view name) {
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos || point == 0) return std::nullopt;
  return text::to_lower(text::decode_utf8_lossy(name.substr(point + 1)));
}

Result<Json> read_in_folder(const Folder& folder, const Json& args, const OwnFiles& own_files,
                            const documents::PdfReading& pdf, const std::stop_token& stop) {
  const std::string path_arg = json::text_member(args, "path");
  ASSIGN_OR_RETURN(const ResolvedPath resolved, resolve_in_folder(folder.path, path_arg, true, own_files));
  const std::optional<std::string> extension = file_extension(platform::file_name(resolved.existing));
  // Opened without following any link, and without waiting should it be a pipe. A document that
  // cannot be opened fails as its reader fails.
  Result<UniqueFd> opened = open_no_follow(resolved.existing, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!opened) return fail(documents::open_failure_text(extension.value_or(""), std::move(opened).error()));
  const UniqueFd fd = std::move(*opened);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(platform::os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return fail("That is a folder: list it with folder_list.");
  // A pipe, a device or a socket has no content to read: reading one would wait for ever.
  if (!S_ISREG(info.st_mode)) return fail("That is not a regular file, so it cannot be read.");
  const auto size = static_cast<std::uint64_t>(info.st_size);

  if (const std::optional<std::string_view> media_type = picture_media_type(extension)) {
    if (size > kMaxPictureBytes) {
      return fail("That picture is larger than " + std::to_string(kMaxPictureBytes / kMegabyte) + " MB.");
    }
    ASSIGN_OR_RETURN(const std::string bytes, read_whole(fd.get(), size, stop));
    if (bytes.size() > kMaxPictureBytes) {
      return fail("That picture is larger than " + std::to_string(kMaxPictureBytes / kMegabyte) + " MB.");
    }
    Json answer = Json::object();
    answer["text"] = "Shown to the person in the chat: " + path_arg +
                     ". Pictures from local folders are not shown to you.";
    answer["picture"] = Json{{"media_type", *media_type}, {"data", base64_encode(bytes)}};
    return answer;
  }
  if (size > kMaxReadBytes)
    return fail("That file is larger than " + std::to_string(kMaxReadBytes / kMegabyte) + " MB.");

  if (extension == "docx") {
    ASSIGN_OR_RETURN(const std::string text, documents::read_word(fd.get(), text::kTextAnswerLimit, stop));
    return text_answer(text);
  }
  if (const std::optional<documents::WorkbookKind> kind =
          extension ? documents::workbook_kind(*extension) : std::nullopt) {
    ASSIGN_OR_RETURN(const std::string text,
                     documents::read_spreadsheet(fd.get(), *kind, json::text_member(args, "sheet"),
                                                 kSheetRowLimit, text::kTextAnswerLimit, stop));
    return text_answer(text);
  }
  if (extension == "pdf") {
    documents::PdfReading reading = pdf;
    reading.text_limit = text::kTextAnswerLimit;
    Result<std::string> text = documents::read_pdf_text(fd.get(), reading, stop);
    if (!text) {
      if (text.error() == documents::kStoppedText) return fail(std::move(text).error());
      return fail("This PDF could not be read: " + text.error());
    }
    return text_answer(*text);
  }
  ASSIGN_OR_RETURN(const std::string bytes, read_whole(fd.get(), size, stop));
  const std::string_view probe = std::string_view(bytes).substr(0, kTextProbeBytes);
  if (probe.find('\0') != std::string_view::npos) {
    return fail("This kind of file cannot be read as text (it reads text, Word, Excel, PDF and pictures).");
  }
  return text_answer(text::decode_utf8_lossy(bytes));
}

}  // namespace orvanta::folders
