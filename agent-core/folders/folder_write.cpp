// folder_write: a text put into a file of a folder shared for writing, through the one atomic
// write (a temporary file beside the target, renamed over it), so that a failed write never
// destroys the person's file and no reader ever sees half of one. The new file keeps the
// replaced one's permission bits, owner and group, and a file its user may not write is refused.

#include "base/text.hpp"
#include "folders/folder_tool_parts.hpp"
#include "folders/replaced_file.hpp"
#include "folders/shared_folder_path.hpp"
#include "platform/atomic_file.hpp"
#include "platform/host_fs.hpp"

namespace orvanta::folders {

using json::Json;
using state::Folder;
using state::Mode;

namespace {

constexpr std::string_view kGivePathText = "Give the file's path inside the folder, like notes/today.md.";

}  // namespace

Result<Json> write_in_folder(const Folder& folder, const Json& args, const std::vector<Folder>& folders,
                             const OwnFiles& own_files, const UnwrittenPlaces& unwritten) {
  if (folder.mode != Mode::Write) return fail(read_only_text(folder));
  const std::string content = json::text_member(args, "content");
  if (text::char_count(text::decode_utf8_lossy(content)) > kMaxWrittenChars) {
    return fail("A file written here is at most " + std::to_string(kMaxWrittenChars) + " characters.");
  }
  const std::string path_arg = json::text_member(args, "path");
  ASSIGN_OR_RETURN(ResolvedPath resolved, resolve_in_folder(folder.path, path_arg, false, own_files));
  const std::string target = resolved.full();
  // A path that ends as a folder's does (notes/, notes/.) never names a file to write.
  if (text::trim(path_arg).empty() || names_a_folder(path_arg) || platform::is_folder(target))
    return fail(std::string(kGivePathText));
  if (const Folder* read_only = read_only_folder_over(folders, target))
    return fail(read_only_text(*read_only));
  TRY(unwritten.check(path_chain(target)));

  // The file's folder, made where it is missing, every step opened without following a link.
  std::string leaf;
  std::string existing = resolved.existing;
  if (resolved.exists()) {
    // The file's own folder: the path's root and every name but the last, as the host writes them.
    platform::RootAndNames split = platform::root_and_names(existing);
    if (split.names.empty()) return fail(std::string(kGivePathText));
    leaf = std::move(split.names.back());
    split.names.pop_back();
    existing = std::move(split.root);
    for (const std::string& name : split.names) existing = platform::join_path(existing, name);
  } else {
    leaf = resolved.missing.back();
    resolved.missing.pop_back();
  }
  ASSIGN_OR_RETURN(const platform::Folder parent, open_or_make_folders(existing, resolved.missing));
  // A file the agent's user may not write stays as it is, as it would for a plain write.
  ASSIGN_OR_RETURN(const std::optional<ReplacedFile> replaced, file_to_replace(parent, leaf));
  platform::AtomicWriteOptions options;
  options.new_file_mode = 0666;  // as any program makes a document, the umask applies
  options.check = [&replaced](platform::File& file) -> Status<platform::FileWriteError> {
    if (replaced) keep_owner(file, *replaced);
    return done;
  };
  const platform::ContentWriter write = [&content](const platform::ContentSink& put) { return put(content); };
  const platform::AtomicWriteResult written =
      platform::write_file_atomically_at(parent, leaf, write, options);
  if (!written) return fail(written.error().text);
  Json answer = Json::object();
  answer["written"] = path_arg;
  answer["bytes"] = content.size();
  return answer;
}

}  // namespace orvanta::folders
