#include "dev/dev_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "base/text_cuts.hpp"
#include "dev/call_args.hpp"
#include "dev/dev_paths.hpp"
#include "dev/file_search.hpp"
#include "dev/text_lines.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_probe.hpp"
#include "platform/folder_listing.hpp"
#include "platform/host_fs.hpp"
#include "platform/link_chain.hpp"
#include "platform/readable_file.hpp"

namespace orvanta::dev {
namespace {

using json::Json;
using platform::EntryKind;

std::string megabytes_text() { return std::to_string(kMaxFileMegabytes); }

Failure<std::string> system_failure(std::string_view path, int error_number) {
  return fail(std::string(path) + ": " + platform::os_error_text(error_number));
}

Result<std::string> resolve_path_arg(std::string_view home, const Json& args) {
  return resolve_dev_path(home, json::string_member(args, "path").value_or(""));
}

// The folder above `path`, or nothing for a path without one.
std::optional<std::string> parent_folder(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (slash == 0) return std::string("/");
  return std::string(path.substr(0, slash));
}

// Where a write of `path` lands: a link is written through, as a plain write through it would
// be, so its target (the end of the chain of links) gets the content and every link stays. A
// link whose target does not exist yet leads to the name the write then creates; a chain that
// never ends at an entry other than a link fails as the system fails it.
Result<std::string> write_target(std::string_view path) {
  const platform::ProbeResult entry = platform::host_file_probe().link_metadata(path);
  if (!entry || !entry->is_link) return std::string(path);
  if (Result<std::string> resolved = platform::canonical_path(path)) return std::move(*resolved);
  std::string last = platform::link_chain(path).back();
  const platform::ProbeResult end = platform::host_file_probe().link_metadata(last);
  if (end && end->is_link) return system_failure(path, ELOOP);
  return last;
}

// Writes the whole file at `path` through the atomic write: a failure leaves the file as it was,
// and a file that is replaced keeps its permission bits.
Status<> write_whole_file(std::string_view path, std::string_view content) {
  ASSIGN_OR_RETURN(const std::string target, write_target(path));
  platform::AtomicWriteOptions options;
  options.new_file_mode = 0666;  // as any new file: the umask decides
  const platform::AtomicWriteResult written = platform::write_file_atomically(target, content, options);
  if (!written) return fail(std::string(path) + ": " + written.error().text);
  return done;
}

// "{:>6}\t{}": the line number right-aligned in six columns, a tab and the line.
std::string numbered_line(std::size_t number, std::string_view line) {
  std::string shown = std::to_string(number);
  if (shown.size() < 6) shown.insert(0, 6 - shown.size(), ' ');
  shown += '\t';
  shown += text::cut_text(line, kMaxReadLineChars, false);
  return shown;
}

std::string more_lines_note(std::size_t remaining, std::size_t next_offset) {
  return "\u2026[" + std::to_string(remaining) + " more lines: read on with offset " +
         std::to_string(next_offset) + "]";
}

// One entry of a listed folder.
struct ListEntry {
  std::string name;  // invalid Unicode as U+FFFD
  std::string order_key;
  bool is_folder = false;
  std::uint64_t size = 0;
};

using Tool = Result<std::string> (*)(std::string_view home, const Json& args, const StopFlag& stop);

Result<std::string> run_read(std::string_view home, const Json& args, const StopFlag&) {
  return read_tool(home, args);
}
Result<std::string> run_write(std::string_view home, const Json& args, const StopFlag&) {
  return write_tool(home, args);
}
Result<std::string> run_edit(std::string_view home, const Json& args, const StopFlag&) {
  return edit_tool(home, args);
}

struct ToolRow {
  std::string_view name;
  Tool run;
};

constexpr std::array<ToolRow, 6> kTools = {{
    {"read", run_read},
    {"write", run_write},
    {"edit", run_edit},
    {"list", file_list},
    {"glob", glob_tool},
    {"grep", grep_tool},
}};

}  // namespace

Result<Json> run_dev_file(std::string_view home, const Json& args, const StopFlag& stop) {
  const std::string tool = json::string_member(args, "tool").value_or("");
  for (const ToolRow& row : kTools) {
    if (row.name != tool) continue;
    ASSIGN_OR_RETURN(const std::string answer, row.run(home, args, stop));
    // The answer goes to the AI as the text itself.
    Json result = Json::object();
    result["text"] = text::truncate_text(answer);
    return result;
  }
  return fail("'" + tool + "' is not a file tool: read, write, edit, glob, grep or list.");
}

Result<std::string> read_text_file(std::string_view path) {
  Result<platform::ReadableFile, int> opened = platform::ReadableFile::open(path);
  Result<platform::EntryMetadata, int> metadata =
      opened ? opened->metadata() : platform::host_file_probe().metadata(path);
  if (!metadata) return system_failure(path, metadata.error());
  if (metadata->kind == EntryKind::Folder) return fail(std::string(path) + " is a folder: list it.");
  if (metadata->size > kMaxFileBytes) {
    return fail(std::string(path) + " is larger than " + megabytes_text() + " MB.");
  }
  if (!opened) return system_failure(path, opened.error());
  // A named pipe or a device has no end to read to.
  if (metadata->kind != EntryKind::File) return fail(std::string(path) + " is not a regular file.");

  std::string content;
  content.resize(static_cast<std::size_t>(metadata->size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      // The file grew after it was measured.
      if (content.size() > kMaxFileBytes) {
        return fail(std::string(path) + " is larger than " + megabytes_text() + " MB.");
      }
      content.resize(std::min<std::size_t>(content.size() * 2, kMaxFileBytes + 1));
    }
    const Result<std::size_t, int> got = opened->read(content.data() + filled, content.size() - filled);
    if (!got) return system_failure(path, got.error());
    if (*got == 0) break;
    filled += *got;
  }
  content.resize(filled);
  if (!text::is_valid_utf8(content)) return fail(std::string(path) + " is not UTF-8 text.");
  return content;
}

Result<std::string> read_tool(std::string_view home, const Json& args) {
  ASSIGN_OR_RETURN(const std::string path, resolve_path_arg(home, args));
  ASSIGN_OR_RETURN(const std::string content, read_text_file(path));
  const std::size_t offset = std::max<std::uint64_t>(whole_number_arg(args, "offset").value_or(1), 1);
  const std::size_t limit =
      std::clamp<std::uint64_t>(whole_number_arg(args, "limit").value_or(kMaxReadLines), 1, kMaxReadLines);

  // The lines are counted, not kept: only the shown ones are looked at again.
  const std::size_t line_count = count_lines(content);
  if (line_count == 0) return path + " is empty.";
  if (offset > line_count) return fail(path + " has " + std::to_string(line_count) + " lines.");

  // Lines are shown while the answer, its closing note included, stays within what a text
  // answer holds, so that a cut never takes away the note that says where to read on.
  const std::size_t first = offset - 1;
  const std::size_t last = std::min(line_count, first + limit);  // one past the last asked for
  std::string shown;
  std::size_t shown_chars = 0;
  std::size_t next = first;
  LineCursor lines(content);
  lines.skip(first);
  while (next < last) {
    const std::string line = numbered_line(next + 1, *lines.next());
    const std::size_t with_line = shown_chars + (next > first ? 1 : 0) + text::char_count(line);
    const std::size_t remaining = line_count - (next + 1);
    const std::size_t note = remaining > 0 ? 1 + text::char_count(more_lines_note(remaining, next + 2)) : 0;
    if (next > first && with_line + note > text::kTextAnswerLimit) break;
    if (next > first) shown += '\n';
    shown += line;
    shown_chars = with_line;
    ++next;
  }
  if (next < line_count) shown += "\n" + more_lines_note(line_count - next, next + 1);
  return shown;
}

Result<std::string> write_tool(std::string_view home, const Json& args) {
  ASSIGN_OR_RETURN(const std::string path, resolve_path_arg(home, args));
  const std::optional<std::string> content = json::string_member(args, "content");
  if (!content) return fail("Give the file's whole 'content'.");
  if (content->size() > kMaxFileBytes) return fail("At most " + megabytes_text() + " MB.");
  if (const std::optional<std::string> parent = parent_folder(path)) {
    if (Status<> made = platform::create_folders(*parent); !made) return fail(*parent + ": " + made.error());
  }
  TRY(write_whole_file(path, *content));
  return "Wrote " + path + " (" + std::to_string(content->size()) + " bytes).";
}

Result<std::string> edit_tool(std::string_view home, const Json& args) {
  ASSIGN_OR_RETURN(const std::string path, resolve_path_arg(home, args));
  const std::string old_text = json::string_member(args, "old").value_or("");
  const std::string new_text = json::string_member(args, "new").value_or("");
  if (old_text.empty()) return fail("Give 'old', the exact text to replace.");
  if (old_text == new_text) return fail("'old' and 'new' are the same.");
  ASSIGN_OR_RETURN(const std::string content, read_text_file(path));

  // The occurrences are counted first and found again while the result is built, so that
  // many small ones cost no memory of their own.
  const auto each_occurrence = [&](auto&& visit) {
    for (std::size_t at = content.find(old_text); at != std::string::npos;
         at = content.find(old_text, at + old_text.size())) {
      visit(at);
    }
  };
  std::uint64_t found = 0;
  each_occurrence([&](std::size_t) { ++found; });
  if (found == 0) {
    return fail("'old' is not in " + path + ": read it again, and give the text exactly (spaces too).");
  }
  if (found > 1 && !true_arg(args, "replace_all")) {
    return fail("'old' is in " + path + " " + std::to_string(found) +
                " times: give more of the text around it, or replace_all.");
  }
  // The size of the result is known before it is built: a short text replaced by a long one
  // many times over cannot make a file larger than the tools may read back.
  const std::uint64_t removed = found * old_text.size();
  const std::uint64_t added = found * new_text.size();
  if (content.size() - removed + added > kMaxFileBytes) return fail("At most " + megabytes_text() + " MB.");

  std::string edited;
  edited.reserve(static_cast<std::size_t>(content.size() - removed + added));
  std::size_t copied = 0;
  each_occurrence([&](std::size_t at) {
    edited.append(content, copied, at - copied);
    edited += new_text;
    copied = at + old_text.size();
  });
  edited.append(content, copied);
  TRY(write_whole_file(path, edited));
  return "Replaced " + std::to_string(found) + " time" + (found == 1 ? "" : "s") + " in " + path + ".";
}

Result<std::string> file_list(std::string_view home, const Json& args, const StopFlag& stop) {
  ASSIGN_OR_RETURN(const std::string folder,
                   resolve_dev_folder(home, json::string_member(args, "path").value_or("")));
  Result<platform::FolderListing> listing = platform::FolderListing::open(folder, true);
  if (!listing) return fail(folder + ": " + listing.error());

  std::vector<ListEntry> entries;
  while (std::optional<platform::ListedEntry> listed = listing->next()) {
    if (stop_asked(stop)) return fail(std::string(kStoppedText));
    ListEntry entry;
    entry.is_folder = listed->kind == EntryKind::Folder && !listed->is_link;
    if (!entry.is_folder) {
      const platform::ProbeResult metadata = listing->entry_metadata(listed->name);
      if (!metadata) continue;  // gone, or not readable: skipped
      entry.size = metadata->size;
    }
    entry.name = text::decode_utf8_lossy(listed->name);
    entry.order_key = text::to_lower(entry.name);
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const ListEntry& a, const ListEntry& b) {
    if (a.is_folder != b.is_folder) return a.is_folder;
    return a.order_key < b.order_key;
  });

  std::string answer = folder + " (" + std::to_string(entries.size()) + " entries):";
  const std::size_t shown = std::min(entries.size(), kMaxShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const ListEntry& entry = entries[i];
    answer += '\n';
    answer += entry.name;
    answer += entry.is_folder ? "/" : "  (" + std::to_string(entry.size) + " bytes)";
  }
  if (entries.size() > shown) answer += "\n\u2026[" + std::to_string(entries.size() - shown) + " more]";
  return answer;
}

}  // namespace orvanta::dev
