// What the tests of the real program on a desktop share: programs found on PATH, an X server of
// their own (Xvfb), the stand-in cloud program with a client of its control side, lines read from
// the program's output, and the environment the program starts with.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/json.hpp"
#include "testing/temp_dir.hpp"
#include "tests/child_programs.hpp"

namespace orvanta::shell::testing {

using namespace std::chrono_literals;

// The file `name` names in the first folder of PATH that has it as an executable.
inline std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string entries = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t start = 0;
  while (start <= entries.size()) {
    const std::size_t end = std::min(entries.find(':', start), entries.size());
    const std::string candidate = entries.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Reads the program's standard error (or output) until a line holding `marker`; gives that
// line's text after it, or nothing when no such line came in time.
inline std::optional<std::string> line_after(ChildProgram& program, const std::string& marker,
                                             bool from_stderr = true, std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    const std::optional<std::string> line =
        from_stderr ? program.read_error_line(left) : program.read_line(left);
    if (!line) return std::nullopt;
    if (const std::size_t at = line->find(marker); at != std::string::npos)
      return line->substr(at + marker.size());
  }
}

// Waits until the file at `path` holds `text` (a log line, say); gives whether it came in time.
inline bool file_gets(const std::string& path, const std::string& text,
                      std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::ifstream file(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (content.find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// An X server of the test's own (Xvfb) on a display number it chooses; gone with the object.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    const std::optional<std::string> xvfb = find_program("Xvfb");
    if (!xvfb) return;
    // -displayfd prints the display number it chose.
    server_ = std::make_unique<ChildProgram>(
        std::vector<std::string>{*xvfb, "-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"},
        EnvChanges{});
    if (const std::optional<std::string> number = server_->read_line(20s)) name_ = ":" + *number;
  }

  bool started() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<ChildProgram> server_;
  std::string name_;
};

// The stand-in cloud program on 127.0.0.1, and a client of its control side.
class CloudProgram {
 public:
  explicit CloudProgram(const std::string& program) : program_({program}, {}) {
    if (std::optional<std::string> address = line_after(program_, "listening on ", false, 20s))
      url_ = *address;
  }

  bool started() const { return !url_.empty(); }
  const std::string& url() const { return url_; }

  // POSTs `body` to the control path; the answer's JSON, or null when it was not 200.
  json::Json post(const std::string& path, const json::Json& body) {
    httplib::Client cloud(url_);
    cloud.set_read_timeout(70, 0);
    const httplib::Result answer = cloud.Post(path, json::compact(body), "application/json");
    if (!answer || answer->status != 200) return json::Json();
    return json::Json::parse(answer->body, nullptr, false);
  }

  // GETs the control path; the answer's JSON, or null when it was not 200.
  json::Json get(const std::string& path) {
    httplib::Client cloud(url_);
    cloud.set_read_timeout(70, 0);
    const httplib::Result answer = cloud.Get(path);
    if (!answer || answer->status != 200) return json::Json();
    return json::Json::parse(answer->body, nullptr, false);
  }

  // Confirms a pairing code in the cloud, as the person does under Devices.
  bool confirm(const std::string& code, const std::string& name, const std::string& label) {
    return post("/control/confirm", {{"code", code}, {"name", name}, {"label", label}}).is_object();
  }

 private:
  ChildProgram program_;
  std::string url_;
};

// The environment of one run of the program: its display, a fresh home (with its configuration,
// data and cache folders) and state folder, and the cloud it talks to.
inline EnvChanges desktop_env(const std::string& display, const orvanta::testing::TempDir& home,
                              const std::string& state_dir, const std::string& cloud_url) {
  return {
      {"DISPLAY", display},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"HOME", home.str()},
      {"XDG_CONFIG_HOME", home.at("config")},
      {"XDG_DATA_HOME", home.at("data")},
      {"XDG_CACHE_HOME", home.at("cache")},
      {"ORVANTA_AGENT_STATE_DIR", state_dir},
      {"ORVANTA_CLOUD_URL", cloud_url},
      {"NO_AT_BRIDGE", "1"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
  };
}

}  // namespace orvanta::shell::testing
