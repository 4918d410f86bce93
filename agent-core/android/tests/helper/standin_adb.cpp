// A stand-in for Android's adb that answers like one or two phones, for the tests of the Android
// tools. It keeps its plan and its record beside itself, in the folder of the path it was started
// by (the tests put it, or a link to it, on a search path of their own):
//
//   adb-plan.json   what to answer (absent: one ready phone, emulator-5554):
//     {"phones": [{"serial": "...", "state": "device", "model": "Pixel_7"}, ...],
//      "banner": "text printed before the devices list",
//      "rules": [{"args": [...]} or {"prefix": [...]}, then what to do:
//                 "stdout", "png": [width, height] (a PNG on standard output), "stderr" (texts),
//                 "write": text, "write_bytes": a count of bytes or "write_png": [width, height]
//                 (written to the file named by the last argument), "sleep_ms", "daemon_ms" (leave a process holding both
//                 outputs that long), in that order, and "exit" (its code, else 0); the first
//                 rule that matches wins]}
//   adb-calls.jsonl one line per run: its arguments as a JSON array
//   adb-sent.jsonl  one line per push or install: [the local path as given, the bytes read there]
//   adb-run.pid     the process id of the latest run; adb-daemon.pid that of a left process
//
// Without a matching rule it answers as adb does: "devices" and "devices -l" list the phones;
// "-s SERIAL ..." fails for a serial that is not ready, pulls write a small file, pushes and
// installs read the local file as adb does (by its name; an install wants a name ending in .apk)
// and succeed, uninstalls succeed, shell commands print nothing.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../../programs/tests/helper/self_start.hpp"
#include "../../../programs/tests/helper/utf8_arguments.hpp"
#include "png_writer.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using nlohmann::json;
using orvanta::testing::path_of;

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

void write_all(int stream, const std::string& bytes) {
  std::FILE* to = stream == kStandardError ? stderr : stdout;
  if (std::fwrite(bytes.data(), 1, bytes.size(), to) != bytes.size() || std::fflush(to) != 0) std::_Exit(100);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path_of(path), std::ios::binary | std::ios::trunc) << content;
}

// Written under another name and renamed into place, so that a reader sees all of it or none.
void write_file_whole(const std::string& path, const std::string& content) {
  const std::string part = path + "." + std::to_string(orvanta::testing::own_pid()) + ".part";
  write_file(part, content);
  std::error_code ignored;
  std::filesystem::rename(path_of(part), path_of(path), ignored);
}

void append_line(const std::string& path, const std::string& line) {
  std::ofstream out(path_of(path), std::ios::binary | std::ios::app);
  if (!out) std::_Exit(101);
  out << line << "\n";
}

json read_plan(const std::string& path) {
  std::ifstream in(path_of(path));
  if (!in) return json::object();
  return json::parse(in);
}

// The local file of a push or an install, read by its name as adb reads it, and recorded; false
// (with adb's message) when it cannot be read.
bool send_local_file(const std::string& folder, const std::string& path) {
  std::ifstream in(path_of(path), std::ios::binary);
  if (!in) {
    write_all(kStandardError, "adb: error: cannot stat '" + path + "': No such file or directory\n");
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  append_line(folder + "/adb-sent.jsonl",
              json::array({path, bytes}).dump(-1, ' ', false, json::error_handler_t::replace));
  return true;
}

bool ends_with_apk(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".apk";
}

json phones_of(const json& plan) {
  if (plan.contains("phones")) return plan["phones"];
  return json::array(
      {json{{"serial", "emulator-5554"}, {"state", "device"}, {"model", "sdk_gphone64_x86_64"}}});
}

// A PNG of one colour, width x height.
std::string png_of(std::uint32_t width, std::uint32_t height) {
  std::string bytes = orvanta::testing::png_of(width, height);
  if (bytes.empty()) std::_Exit(102);
  return bytes;
}

bool rule_matches(const json& rule, const std::vector<std::string>& args) {
  if (rule.contains("args")) return rule["args"].get<std::vector<std::string>>() == args;
  if (rule.contains("prefix")) {
    const auto prefix = rule["prefix"].get<std::vector<std::string>>();
    return prefix.size() <= args.size() && std::equal(prefix.begin(), prefix.end(), args.begin());
  }
  return false;
}

// Leaves a copy of this program running for `ms` milliseconds on the same outputs.
void leave_daemon(const std::string& folder, long ms) {
  const long long pid = orvanta::testing::start_self({"--linger", std::to_string(ms)});
  if (pid < 0) std::_Exit(104);
  write_file_whole(folder + "/adb-daemon.pid", std::to_string(pid) + "\n");
}

int run_rule(const json& rule, const std::string& folder, const std::vector<std::string>& args) {
  if (rule.contains("stdout")) write_all(kStandardOutput, rule["stdout"].get<std::string>());
  if (rule.contains("png")) {
    write_all(kStandardOutput,
              png_of(rule["png"][0].get<std::uint32_t>(), rule["png"][1].get<std::uint32_t>()));
  }
  if (rule.contains("stderr")) write_all(kStandardError, rule["stderr"].get<std::string>());
  if (rule.contains("write") && !args.empty()) write_file(args.back(), rule["write"].get<std::string>());
  if (rule.contains("write_png") && !args.empty()) {
    write_file(args.back(),
               png_of(rule["write_png"][0].get<std::uint32_t>(), rule["write_png"][1].get<std::uint32_t>()));
  }
  if (rule.contains("write_bytes") && !args.empty()) {
    write_file(args.back(), std::string(rule["write_bytes"].get<std::size_t>(), 'x'));
  }
  if (rule.contains("sleep_ms"))
    std::this_thread::sleep_for(std::chrono::milliseconds(rule["sleep_ms"].get<long>()));
  if (rule.contains("daemon_ms")) leave_daemon(folder, rule["daemon_ms"].get<long>());
  return rule.value("exit", 0);
}

int list_devices(const json& plan, bool long_form) {
  std::string out = plan.value("banner", "");
  out += "List of devices attached\n";
  for (const json& phone : phones_of(plan)) {
    out += phone["serial"].get<std::string>() + "\t" + phone["state"].get<std::string>();
    if (long_form) {
      out += "  product:sdk_phone";
      if (phone.contains("model")) out += " model:" + phone["model"].get<std::string>();
      out += " device:generic transport_id:1";
    }
    out += "\n";
  }
  write_all(kStandardOutput, out + "\n");
  return 0;
}

bool is_ready(const json& plan, const std::string& serial) {
  for (const json& phone : phones_of(plan)) {
    if (phone["serial"] == serial && phone["state"] == "device") return true;
  }
  return false;
}

// What adb answers for a run on one phone: "-s", the serial, then the command.
int on_phone(const std::string& folder, const json& plan, const std::vector<std::string>& args) {
  if (args.size() < 3 || !is_ready(plan, args[1])) {
    write_all(kStandardError,
              "adb: device '" + (args.size() > 1 ? args[1] : std::string()) + "' not found\n");
    return 1;
  }
  const std::string& command = args[2];
  if (command == "pull" && args.size() == 5) {
    write_file(args[4], "pulled from " + args[3] + "\n");
    write_all(kStandardOutput, args[3] + ": 1 file pulled, 0 skipped.\n");
    return 0;
  }
  if (command == "push" && args.size() == 5) {
    if (!send_local_file(folder, args[3])) return 1;
    write_all(kStandardOutput, args[3] + ": 1 file pushed, 0 skipped.\n");
    return 0;
  }
  if (command == "install") {
    if (!ends_with_apk(args.back())) {
      write_all(kStandardError, "adb: need APK file on command line\n");
      return 1;
    }
    if (!send_local_file(folder, args.back())) return 1;
    write_all(kStandardOutput, "Performing Streamed Install\nSuccess\n");
    return 0;
  }
  if (command == "uninstall") {
    write_all(kStandardOutput, "Success\n");
    return 0;
  }
  if (command == "shell" || command == "exec-out") return 0;
  write_all(kStandardError, "adb: unknown command " + command + "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> all = orvanta::testing::utf8_arguments(argc, argv);
  const std::vector<std::string> args(all.begin() + 1, all.end());
  if (args.size() == 2 && args[0] == "--linger") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(args[1])));
    return 0;
  }
  const std::string folder = folder_of(all[0]);
  // The process id first, whole, so that a test that sees this run recorded finds its id.
  write_file_whole(folder + "/adb-run.pid", std::to_string(orvanta::testing::own_pid()) + "\n");
  append_line(folder + "/adb-calls.jsonl", json(args).dump());

  const json plan = read_plan(folder + "/adb-plan.json");
  for (const json& rule : plan.value("rules", json::array())) {
    if (rule_matches(rule, args)) return run_rule(rule, folder, args);
  }
  if (args == std::vector<std::string>{"devices"}) return list_devices(plan, false);
  if (args == std::vector<std::string>{"devices", "-l"}) return list_devices(plan, true);
  if (!args.empty() && args[0] == "-s") return on_phone(folder, plan, args);
  write_all(kStandardError, "adb: usage: unknown command\n");
  return 1;
}
