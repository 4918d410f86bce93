#include "programs/any_program_guard.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/host_texts.hpp"
#include "base/text.hpp"
#include "platform/link_chain.hpp"
#include "programs/command_arguments.hpp"
#include "programs/git_arguments.hpp"
#include "programs/inline_code_switches.hpp"

namespace orvanta::programs {
namespace {

constexpr std::string_view kDiskReason = kHostTexts.disk_reason;
constexpr std::string_view kShellReason = "it is a shell or script host, which would run any command";
constexpr std::string_view kSettingsReason = kHostTexts.settings_reason;
constexpr std::string_view kDeleteReason = "it deletes files outright";
constexpr std::string_view kShutDownReason = "it would shut down or sign out of this PC";
constexpr std::string_view kInlineCodeReason =
    "code given inline to an interpreter is not run; run a script file instead";
constexpr std::string_view kRobocopyReason = "those robocopy arguments delete or move files";
constexpr std::string_view kGitReason = "those git arguments throw work away";

struct RefusedNames {
  std::string_view reason;
  std::vector<std::string_view> names;
};

const std::vector<RefusedNames>& refused_names() {
  static const std::vector<RefusedNames> lists = {
      {kDiskReason,
       {"bcdboot",     "bcdedit",  "bootrec",  "bootsect",   "chkdsk",        "chkntfs", "cipher",
        "dd",          "defrag",   "diskpart", "diskshadow", "dism",          "format",  "fsutil",
        "manage-bde",  "mkfs",     "mountvol", "reagentc",   "recoverydrive", "sdelete", "sdelete64",
        "systemreset", "vssadmin", "wbadmin",  "wipefs"}},
      {kShellReason,
       {"bash", "cmd",         "command", "conhost",  "cscript",  "fish",         "forfiles",
        "hh",   "installutil", "msbuild", "mshta",    "pcalua",   "powershell",   "powershell_ise",
        "pwsh", "regasm",      "regsvcs", "regsvr32", "rundll32", "scriptrunner", "sh",
        "wmic", "wscript",     "wsl",     "wslhost",  "zsh"}},
      {kSettingsReason,
       {"at",      "auditpol", "bitsadmin", "cacls",   "certutil", "choco",   "icacls",   "mpcmdrun",
        "msiexec", "net",      "net1",      "netsh",   "pnputil",  "reg",     "regedit",  "regini",
        "sc",      "schtasks", "scoop",     "secedit", "setx",     "takeown", "wevtutil", "winget"}},
      {kDeleteReason, {"del", "erase", "rd", "rm", "rmdir", "shred", "srm"}},
      {kShutDownReason, {"logoff", "shutdown", "tsdiscon"}},
  };
  return lists;
}

struct Interpreter {
  std::vector<std::string_view> names;
  std::vector<std::string_view> switches;  // compared exactly, letter case included
  // How the interpreter reads its switches, where arguments are read as their programs read them.
  InlineCodeReader reader = nullptr;
  // Code reached through whole arguments beside the switches, in every flavour.
  InlineCodeReader whole_arguments = nullptr;
};

const std::vector<Interpreter>& interpreters() {
  static const std::vector<Interpreter> rows = {
      {{"python", "python3", "pythonw", "py"},
       {"-c"},
       python_reads_inline_code,
       python_module_reads_inline_code},
      {{"node", "nodejs", "bun", "deno"}, {"-e", "-p", "--eval", "--print", "eval"}, node_reads_inline_code},
      {{"ruby"}, {"-e"}, ruby_reads_inline_code},
      {{"perl"}, {"-e", "-E"}, perl_reads_inline_code},
      {{"php"}, {"-r"}, php_reads_inline_code},
      {{"rscript"}, {"-e"}, nullptr},  // Rscript compares -e with whole arguments itself
  };
  return rows;
}

bool contains(const std::vector<std::string_view>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_digit_or_point(char c) { return (c >= '0' && c <= '9') || c == '.'; }

std::optional<std::string_view> refused_name(const GuardNames& names) {
  const auto refused = [&names](const std::vector<std::string_view>& list) {
    return !names.stem.empty() && (contains(list, names.stem) || contains(list, names.trimmed_stem));
  };
  for (const RefusedNames& list : refused_names()) {
    if (refused(list.names)) return list.reason;
  }
  return std::nullopt;
}

// The stem is one of the row's names, or else the trimmed stem is.
bool named(const std::vector<std::string_view>& row_names, const GuardNames& names) {
  return contains(row_names, names.stem) || contains(row_names, names.trimmed_stem);
}

std::optional<std::string_view> inline_code(const GuardFlavor& flavor, const GuardNames& names,
                                            const std::vector<std::string>& args) {
  for (const Interpreter& row : interpreters()) {
    if (!named(row.names, names)) continue;
    const bool has_switch = std::any_of(
        args.begin(), args.end(), [&row](const std::string& arg) { return contains(row.switches, arg); });
    if (has_switch) return kInlineCodeReason;
    if (row.whole_arguments != nullptr && row.whole_arguments(args)) return kInlineCodeReason;
    if (flavor.reads_arguments && row.reader != nullptr && row.reader(args)) return kInlineCodeReason;
  }
  return std::nullopt;
}

std::string_view reason_for(Carried carried) {
  switch (carried) {
    case Carried::shell_command: return kShellReason;
    case Carried::inline_code: return kInlineCodeReason;
    case Carried::deletion: return kDeleteReason;
    case Carried::lost_work: return kGitReason;
  }
  return kShellReason;
}

bool named_by_pattern(const std::vector<std::string_view>& patterns, const GuardNames& names) {
  return std::any_of(patterns.begin(), patterns.end(), [&names](std::string_view pattern) {
    return name_matches(pattern, names.file_name) || name_matches(pattern, names.stem) ||
           name_matches(pattern, names.trimmed_stem);
  });
}

// The first row of this host's command carriers that names the program and whose arguments
// carry a command.
std::optional<std::string_view> carried_command(const GuardFlavor& flavor, const GuardNames& names,
                                                const std::vector<std::string>& args) {
  if (!flavor.reads_arguments || names.stem.empty()) return std::nullopt;
  for (const CommandCarrier& row : host_command_carriers()) {
    if (named_by_pattern(row.names, names) && carries_command(row.arguments, names.stem, args)) {
      return reason_for(row.carried);
    }
  }
  return std::nullopt;
}

}  // namespace

const GuardFlavor& windows_guard() {
  static const GuardFlavor flavor{"\\/", false};
  return flavor;
}

const GuardFlavor& posix_guard() {
  static const GuardFlavor flavor{"/", true};
  return flavor;
}

GuardNames guard_names(const GuardFlavor& flavor, std::string_view program_file) {
  const std::string path = text::decode_utf8_lossy(program_file);
  const std::size_t separator = path.find_last_of(flavor.separators);
  GuardNames names;
  names.file_name = text::to_lower(separator == std::string::npos ? path : path.substr(separator + 1));
  names.stem = names.file_name.substr(0, names.file_name.rfind('.'));
  std::size_t kept = names.stem.size();
  while (kept > 0 && is_digit_or_point(names.stem[kept - 1])) --kept;
  names.trimmed_stem = names.stem.substr(0, kept);
  return names;
}

std::optional<std::string> guard_any_program(const GuardFlavor& flavor, std::string_view program_file,
                                             const std::vector<std::string>& args) {
  const GuardNames names = guard_names(flavor, program_file);
  std::optional<std::string_view> reason = refused_name(names);
  if (!reason) reason = inline_code(flavor, names, args);
  if (!reason) reason = carried_command(flavor, names, args);
  if (!reason) reason = refused_arguments(names.stem, args);
  if (!reason) return std::nullopt;
  std::string refusal = "Orvanta Agent will not run '";
  refusal += names.stem;
  refusal += "' when the AI chooses it: ";
  refusal += *reason;
  refusal +=
      ". If the person wants it, they can set it up as a program tool in Orvanta and allow it in Orvanta "
      "Agent.";
  return refusal;
}

std::optional<std::string_view> refused_arguments(std::string_view stem,
                                                  const std::vector<std::string>& args) {
  if (stem == "robocopy") {
    if (any_arg_in(args, {"/mir", "/purge", "/move", "/mov"})) return kRobocopyReason;
    return std::nullopt;
  }
  if (stem != "git" || args.empty()) return std::nullopt;
  const std::string subcommand = text::to_lower(args.front());
  if (subcommand == "push") {
    const bool forced =
        any_arg_in(args, {"-f", "--force", "--force-with-lease", "--mirror", "--delete", "-d"});
    // A + refspec forces the push; one with an empty source (:main) deletes the remote ref.
    const bool refspec = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
      return arg.starts_with('+') || deletes_remote_ref(arg);
    });
    if (forced || refspec) return kGitReason;
  } else if (subcommand == "clean") {
    return kGitReason;
  } else if (subcommand == "reset") {
    if (any_arg_in(args, {"--hard"})) return kGitReason;
  }
  return std::nullopt;
}

bool any_arg_in(const std::vector<std::string>& args, const std::vector<std::string_view>& words) {
  return std::any_of(args.begin(), args.end(), [&words](const std::string& arg) {
    return std::any_of(words.begin(), words.end(),
                       [&arg](std::string_view word) { return ascii::equal_ignoring_case(arg, word); });
  });
}

}  // namespace orvanta::programs

namespace orvanta::programs {

std::optional<std::string> guard_any_program(std::string_view program_file,
                                             const std::vector<std::string>& args) {
#ifdef _WIN32
  const programs::GuardFlavor& host = programs::windows_guard();
#else
  const programs::GuardFlavor& host = programs::posix_guard();
#endif
  // The system runs what the links lead to: a link named ls that leads to bash is bash.
  for (const std::string& name : platform::link_chain(program_file)) {
    if (std::optional<std::string> refusal = programs::guard_any_program(host, name, args)) return refusal;
  }
  return std::nullopt;
}

}  // namespace orvanta::programs
