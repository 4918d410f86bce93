/*
 * Bounds the reader process through POSIX resource limits, which the kernel enforces from the
 * moment they are set.
 */
#include <sys/resource.h>

#include "reader_system.hpp"

namespace orvanta::pdf_reader {
namespace {

void limit(int resource, std::uint64_t value) {
  // Soft and hard limit are equal, so an unprivileged process cannot raise its bound again.
  const rlimit bound{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  ::setrlimit(resource, &bound);
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

// A core size of 0 keeps a crash on a document from leaving a core file.
void prepare_process() { limit(RLIMIT_CORE, 0); }

void line_feeds_only(std::string&) {}

void hold_to_limits(std::uint64_t memory_bytes, std::uint64_t cpu_seconds) {
  limit(RLIMIT_AS, memory_bytes);
  limit(RLIMIT_CPU, cpu_seconds);
}

}  // namespace orvanta::pdf_reader
