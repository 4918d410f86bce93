// stand-in-cloud [--port N]: serves the stand-in cloud on 127.0.0.1 until SIGINT or SIGTERM.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stand_in_cloud.hpp"

namespace {

int usage() {
  std::fputs("usage: stand-in-cloud [--port N]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 0 || value > 65535) return usage();
      port = static_cast<int>(value);
    } else {
      return usage();
    }
  }

  // The signals are taken by sigwait below; every thread started after this inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  orvanta::tools::StandInCloud cloud;
  const auto base = cloud.start(port);
  if (!base) {
    std::fprintf(stderr, "stand-in cloud: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("stand-in cloud listening on %s\n", base->c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  cloud.stop();
  return 0;
}
