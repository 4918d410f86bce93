// stand-in-cloud [--port N] [--links FILE]: serves the stand-in cloud on 127.0.0.1 until SIGINT or
// SIGTERM. With --links, the links paired with an earlier run (kept in FILE when that run ended)
// are known again, so that an agent paired with it keeps working when the cloud comes back on the
// same port.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "stand_in_cloud.hpp"

namespace {

int usage() {
  std::fputs("usage: stand-in-cloud [--port N] [--links FILE]\n", stderr);
  return 2;
}

// The links paired with an earlier run, kept in `path` (no file yet: none).
bool take_links(orvanta::tools::StandInCloud& cloud, const std::string& path) {
  std::ifstream in(path);
  if (!in) return true;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const orvanta::tools::Json links = orvanta::tools::Json::parse(text, nullptr, false);
  return !links.is_discarded() && cloud.take_paired_links(links);
}

// Keeps the paired links in `path` for the next run, written whole beside it and then renamed.
void keep_links(const orvanta::tools::Json& links, const std::string& path) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::trunc);
    out << links.dump(2) << "\n";
    if (!out) {
      std::fprintf(stderr, "stand-in cloud: cannot write %s\n", part.c_str());
      return;
    }
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "stand-in cloud: cannot write %s\n", path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string links_file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--links" && i + 1 < argc) {
      links_file = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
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
  // POST /control/stop ends the program as SIGTERM does (a test in another process ends its cloud so).
  cloud.when_asked_to_stop([] { kill(getpid(), SIGTERM); });
  const auto base = cloud.start(port);
  if (!base) {
    std::fprintf(stderr, "stand-in cloud: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  if (!links_file.empty() && !take_links(cloud, links_file)) {
    std::fprintf(stderr, "stand-in cloud: %s does not hold paired links\n", links_file.c_str());
    return 1;
  }
  std::printf("stand-in cloud listening on %s\n", base->c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  const orvanta::tools::Json paired = cloud.paired_links();
  cloud.stop();
  if (!links_file.empty()) keep_links(paired, links_file);
  return 0;
}
