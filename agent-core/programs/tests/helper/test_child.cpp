// A stand-in program for the tests of child processes and the program runner. The first argument
// chooses what it does:
//   args A...            writes its other arguments as one JSON array line
//   exit N               ends with exit code N
//   signal N             kills itself with signal N
//   print OUT ERR        writes OUT to standard output and ERR to standard error
//   repeat N TEXT        writes TEXT N times to standard output
//   hex BYTES            writes the bytes given in hexadecimal to standard output
//   flood N              writes N bytes to each output, taking turns in 64 KiB pieces
//   stdin                reads standard input to its end and says how many bytes came
//   sleep MS [PIDFILE]   writes its process id to PIDFILE, then sleeps MS milliseconds
//   grandchild PIDFILE   starts "sleep 30000 PIDFILE" on its own outputs and ends at once
//   detach PIDFILE       leaves "sleep 60000 PIDFILE" running by a fork, a session of its own and
//                        a second fork, as a daemon does, and ends at once
//   fds                  writes its open descriptors and where its standard input leads
//   cwd                  writes its working folder
//   session              writes its process id and session id
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

void write_all(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) std::exit(100);
    written += static_cast<std::size_t>(n);
  }
}

void write_line(const std::string& line) { write_all(STDOUT_FILENO, line + "\n"); }

void write_pid_file(const std::string& path) {
  const std::string part = path + ".part";
  std::ofstream(part) << ::getpid() << "\n";
  std::rename(part.c_str(), path.c_str());
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string link_target(const std::string& path) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  return n < 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(n));
}

int list_descriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return 101;
  nlohmann::json fds = nlohmann::json::array();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const int fd = std::stoi(name);
    if (fd != ::dirfd(dir)) fds.push_back(fd);
  }
  ::closedir(dir);
  write_line(nlohmann::json{{"fds", fds}, {"stdin", link_target("/proc/self/fd/0")}}.dump());
  return 0;
}

int start_grandchild(const char* self, const std::string& pid_file) {
  std::string sleep_mode = "sleep";
  std::string duration = "30000";
  std::string file = pid_file;
  char* argv[] = {const_cast<char*>(self), sleep_mode.data(), duration.data(), file.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) return 102;
  write_line("started");
  return 0;
}

int detach(const char* self, const std::string& pid_file) {
  const pid_t first = ::fork();
  if (first < 0) return 104;
  if (first == 0) {
    if (::setsid() < 0) ::_exit(105);
    const pid_t second = ::fork();
    if (second != 0) ::_exit(second < 0 ? 106 : 0);
    std::string sleep_mode = "sleep";
    std::string duration = "60000";
    std::string file = pid_file;
    char* argv[] = {const_cast<char*>(self), sleep_mode.data(), duration.data(), file.data(), nullptr};
    ::execv("/proc/self/exe", argv);
    ::_exit(107);
  }
  int status = 0;
  if (::waitpid(first, &status, 0) != first || status != 0) return 108;
  write_line("detached");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return 2;
  const std::string& mode = args[0];
  if (mode == "args") {
    write_line(nlohmann::json(std::vector<std::string>(args.begin() + 1, args.end())).dump());
    return 0;
  }
  if (mode == "exit" && args.size() == 2) return std::stoi(args[1]);
  if (mode == "signal" && args.size() == 2) {
    ::kill(::getpid(), std::stoi(args[1]));
    ::pause();
    return 3;
  }
  if (mode == "print" && args.size() == 3) {
    write_all(STDOUT_FILENO, args[1]);
    write_all(STDERR_FILENO, args[2]);
    return 0;
  }
  if (mode == "repeat" && args.size() == 3) {
    std::string out;
    for (int i = std::stoi(args[1]); i > 0; --i) out += args[2];
    write_all(STDOUT_FILENO, out);
    return 0;
  }
  if (mode == "hex" && args.size() == 2) {
    write_all(STDOUT_FILENO, from_hex(args[1]));
    return 0;
  }
  if (mode == "flood" && args.size() == 2) {
    const std::size_t piece = 64 * 1024;
    for (std::size_t left = std::stoul(args[1]); left > 0;) {
      const std::size_t n = left < piece ? left : piece;
      write_all(STDOUT_FILENO, std::string(n, 'o'));
      write_all(STDERR_FILENO, std::string(n, 'e'));
      left -= n;
    }
    return 0;
  }
  if (mode == "stdin") {
    std::size_t total = 0;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) total += static_cast<std::size_t>(n);
    write_line(n == 0 ? "end after " + std::to_string(total) + " bytes" : "read failed");
    return 0;
  }
  if (mode == "sleep" && args.size() >= 2) {
    if (args.size() == 3) write_pid_file(args[2]);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(args[1])));
    return 0;
  }
  if (mode == "grandchild" && args.size() == 2) return start_grandchild(argv[0], args[1]);
  if (mode == "detach" && args.size() == 2) return detach(argv[0], args[1]);
  if (mode == "fds") return list_descriptors();
  if (mode == "cwd") {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return 103;
    write_line(buffer);
    return 0;
  }
  if (mode == "session") {
    write_line(nlohmann::json{{"pid", ::getpid()}, {"sid", ::getsid(0)}}.dump());
    return 0;
  }
  return 2;
}
