// The developer file tool, dev_file: read a text file as numbered lines, write a whole file,
// replace exact text in a file, list a folder, and (file_search.hpp) glob and grep. Paths are
// taken from the person's home folder (dev_paths.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "dev/file_tool_limits.hpp"

namespace orvanta::dev {

inline constexpr std::size_t kMaxReadLines = 2000;
inline constexpr std::size_t kMaxReadLineChars = 2000;

// The whole tool: picks the tool by `tool` (read, write, edit, list, glob or grep, exactly),
// runs it and gives its answer text as {"text": the text, cut at 50000 characters}, or the
// refusal. Blocking; for the blocking pool.
Result<json::Json> run_dev_file(std::string_view home, const json::Json& args, const StopFlag& stop);

// A text file's whole content: it must be a regular file of at most kMaxFileBytes bytes holding
// UTF-8 text (kept exactly, a byte-order mark and line endings included).
Result<std::string> read_text_file(std::string_view path);

// The tools, each given the home folder and the call's args.
Result<std::string> read_tool(std::string_view home, const json::Json& args);
Result<std::string> write_tool(std::string_view home, const json::Json& args);
Result<std::string> edit_tool(std::string_view home, const json::Json& args);
Result<std::string> file_list(std::string_view home, const json::Json& args, const StopFlag& stop);

}  // namespace orvanta::dev
