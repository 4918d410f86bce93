// The stand-in adb on a search path of its own, for the tests of the Android tools: its plan of
// answers, and the argument lists it was started with, run by run.
#pragma once

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/async.hpp"
#include "base/json.hpp"
#include "programs/tests/helper/process_checks.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::testing {

using Args = std::vector<std::string>;

class StandinAdb {
 public:
  StandinAdb() {
    std::filesystem::create_directories(folder_.path() / "bin");
#ifdef _WIN32
    // Wine makes no links: a copy of its own.
    std::filesystem::copy_file(ORVANTA_STANDIN_ADB, folder_.path() / "bin" / "adb.exe");
#else
    std::filesystem::create_symlink(ORVANTA_STANDIN_ADB, program());
#endif
  }
  ~StandinAdb() {
    // A process the stand-in left running is ended here, by its own id.
    if (std::optional<int> daemon = pid_in("adb-daemon.pid")) testing::kill_process(*daemon);
  }
  StandinAdb(const StandinAdb&) = delete;
  StandinAdb& operator=(const StandinAdb&) = delete;

  // The folder to put on the search path, and the adb program in it.
  std::string bin() const { return folder_.at("bin"); }
#ifdef _WIN32
  std::string program() const { return folder_.at("bin/adb.exe"); }
#else
  std::string program() const { return folder_.at("bin/adb"); }
#endif

  // Replaces the plan (see the stand-in's own description of its members).
  void plan(const json::Json& plan) const { folder_.write("bin/adb-plan.json", json::compact(plan)); }

  // Phones in the plan as {serial, state} pairs, with the given rules.
  void phones(const std::vector<std::pair<std::string, std::string>>& phones,
              const json::Json& rules = json::Json::array()) const {
    json::Json listed = json::Json::array();
    for (const auto& [serial, state] : phones) listed.push_back({{"serial", serial}, {"state", state}});
    plan({{"phones", listed}, {"rules", rules}});
  }

  // Every run so far, its arguments in order; a line still being written is not one yet.
  std::vector<Args> calls() const { return lines_of("adb-calls.jsonl"); }
  void forget_calls() const { std::filesystem::remove(folder_.at("bin/adb-calls.jsonl")); }

  // Every file a push or an install read: the local path adb was given, then the bytes it read.
  std::vector<Args> sent() const { return lines_of("adb-sent.jsonl"); }
  void forget_sent() const { std::filesystem::remove(folder_.at("bin/adb-sent.jsonl")); }

  // The process id the stand-in wrote to one of its pid files, if any.
  std::optional<int> pid_in(const std::string& name) const {
    std::ifstream in(folder_.at("bin/" + name));
    int pid = 0;
    if (in >> pid) return pid;
    return std::nullopt;
  }

  const TempDir& folder() const { return folder_; }

 private:
  std::vector<Args> lines_of(const std::string& name) const {
    std::vector<Args> lines;
    std::ifstream in(folder_.at("bin/" + name), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    for (std::size_t end = all.find('\n'); end != std::string::npos; end = all.find('\n', start)) {
      lines.push_back(json::Json::parse(all.substr(start, end - start)).get<Args>());
      start = end + 1;
    }
    return lines;
  }

  TempDir folder_;
};

// Runs `task` on a strand of `executor`, as the agent runs every call, and waits for its value.
// (On the bare pool the branches of a race could run on two threads at once.)
template <typename T>
T run_on(async::Executor executor, async::Task<T> task) {
  auto wrapped = [](async::Task<T> inner) -> async::Task<std::optional<T>> {
    co_return co_await std::move(inner);
  };
  return *boost::asio::co_spawn(boost::asio::make_strand(executor), wrapped(std::move(task)),
                                boost::asio::use_future)
              .get();
}

// A rule of the plan for these exact arguments.
inline json::Json answer(const Args& args, json::Json reply) {
  reply["args"] = args;
  return reply;
}

}  // namespace orvanta::testing
