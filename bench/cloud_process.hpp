// The stand-in cloud as a child process, for the benchmarks that measure the agent's own process
// (its CPU time, its memory) without the cloud's share in it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "bench_support.hpp"

#ifndef STAND_IN_CLOUD_PROGRAM
#define STAND_IN_CLOUD_PROGRAM "stand-in-cloud"
#endif

namespace orvanta::bench {

// Starts the program and reads the address it prints; stopped with SIGTERM when this goes.
class CloudProcess {
 public:
  CloudProcess(const std::string& program, const char* bench_name) {
    int out[2];
    if (::pipe(out) != 0) die(bench_name, "no pipe");
    pid_ = ::fork();
    if (pid_ < 0) die(bench_name, "fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[256] = {};
    if (lines == nullptr || std::fgets(line, sizeof line, lines) == nullptr)
      die(bench_name, "the cloud printed nothing: " + program);
    std::fclose(lines);
    const std::string_view text = line;
    const auto at = text.find("http://");
    if (at == std::string_view::npos) die(bench_name, "no address in: " + std::string(text));
    base_ = std::string(text.substr(at));
    while (!base_.empty() && (base_.back() == '\n' || base_.back() == '\r')) base_.pop_back();
  }
  ~CloudProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  CloudProcess(const CloudProcess&) = delete;
  CloudProcess& operator=(const CloudProcess&) = delete;
  const std::string& base() const { return base_; }

 private:
  pid_t pid_ = -1;
  std::string base_;
};

}  // namespace orvanta::bench
