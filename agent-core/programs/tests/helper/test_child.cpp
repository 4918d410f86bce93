// A stand-in program for the tests of child processes and the program runner. The first argument
// chooses what it does:
//   args A...            writes its other arguments as one JSON array line
//   exit N               ends with exit code N (on Windows any 32-bit code)
//   signal N             kills itself with signal N (POSIX)
//   print OUT ERR        writes OUT to standard output and ERR to standard error
//   repeat N TEXT        writes TEXT N times to standard output
//   hex BYTES            writes the bytes given in hexadecimal to standard output
//   flood N              writes N bytes to each output, taking turns in 64 KiB pieces
//   stdin                reads standard input to its end and says how many bytes came
//   sleep MS [PIDFILE]   writes its process id to PIDFILE, then sleeps MS milliseconds
//   grandchild PIDFILE   starts "sleep 30000 PIDFILE" on its own outputs and ends at once
//   family PID1 PID2     writes its process id to PID1, starts "sleep 60000 PID2" and sleeps
//   detach PIDFILE       leaves "sleep 60000 PIDFILE" running by a fork, a session of its own and
//                        a second fork, as a daemon does, and ends at once (POSIX)
//   fds                  writes its open descriptors and where its standard input leads (POSIX)
//   cwd                  writes its working folder
//   session              writes its process id and session id (POSIX)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "self_start.hpp"
#include "utf8_arguments.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using orvanta::testing::path_of;

void write_all(std::FILE* stream, const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0) {
    std::exit(100);
  }
}

void write_line(const std::string& line) { write_all(stdout, line + "\n"); }

void write_pid_file(const std::string& path) {
  const std::string part = path + ".part";
  std::ofstream(path_of(part)) << orvanta::testing::own_pid() << "\n";
  std::error_code ignored;
  std::filesystem::rename(path_of(part), path_of(path), ignored);
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

#ifndef _WIN32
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

// The modes that are about POSIX itself; 2 when `mode` is none of them.
int posix_mode(const std::vector<std::string>& args, const char* self) {
  const std::string& mode = args[0];
  if (mode == "signal" && args.size() == 2) {
    ::kill(::getpid(), std::stoi(args[1]));
    ::pause();
    return 3;
  }
  if (mode == "detach" && args.size() == 2) return detach(self, args[1]);
  if (mode == "fds") return list_descriptors();
  if (mode == "session") {
    write_line(nlohmann::json{{"pid", ::getpid()}, {"sid", ::getsid(0)}}.dump());
    return 0;
  }
  return 2;
}
#endif

void sleep_ms(const std::string& ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(ms)));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes as they are: no line-end translation, and no end at a 0x1A byte.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> all = orvanta::testing::utf8_arguments(argc, argv);
  const std::vector<std::string> args(all.begin() + 1, all.end());
  if (args.empty()) return 2;
  const std::string& mode = args[0];
  if (mode == "args") {
    write_line(nlohmann::json(std::vector<std::string>(args.begin() + 1, args.end())).dump());
    return 0;
  }
  // The code's 32 bits, so that a Windows code from 0x80000000 up can be given.
  if (mode == "exit" && args.size() == 2) return static_cast<int>(std::stoul(args[1]));
  if (mode == "print" && args.size() == 3) {
    write_all(stdout, args[1]);
    write_all(stderr, args[2]);
    return 0;
  }
  if (mode == "repeat" && args.size() == 3) {
    std::string out;
    for (int i = std::stoi(args[1]); i > 0; --i) out += args[2];
    write_all(stdout, out);
    return 0;
  }
  if (mode == "hex" && args.size() == 2) {
    write_all(stdout, from_hex(args[1]));
    return 0;
  }
  if (mode == "flood" && args.size() == 2) {
    const std::size_t piece = 64 * 1024;
    for (std::size_t left = std::stoul(args[1]); left > 0;) {
      const std::size_t n = left < piece ? left : piece;
      write_all(stdout, std::string(n, 'o'));
      write_all(stderr, std::string(n, 'e'));
      left -= n;
    }
    return 0;
  }
  if (mode == "stdin") {
    std::size_t total = 0;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) total += n;
    write_line(std::ferror(stdin) == 0 ? "end after " + std::to_string(total) + " bytes" : "read failed");
    return 0;
  }
  if (mode == "sleep" && args.size() >= 2) {
    if (args.size() == 3) write_pid_file(args[2]);
    sleep_ms(args[1]);
    return 0;
  }
  if (mode == "grandchild" && args.size() == 2) {
    if (orvanta::testing::start_self({"sleep", "30000", args[1]}) < 0) return 102;
    write_line("started");
    return 0;
  }
  if (mode == "family" && args.size() == 3) {
    write_pid_file(args[1]);
    if (orvanta::testing::start_self({"sleep", "60000", args[2]}) < 0) return 102;
    sleep_ms("60000");
    return 0;
  }
  if (mode == "cwd") {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return 103;
    write_line(orvanta::testing::text_of(here));
    return 0;
  }
#ifdef _WIN32
  return 2;
#else
  return posix_mode(args, argv[0]);
#endif
}
