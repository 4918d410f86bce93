/*
 * Adjusts glibc's malloc through mallopt and malloc_trim; with any other C library both functions
 * do nothing.
 */
#include "platform/memory.hpp"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvanta::platform {

namespace {

constexpr int kOwnMappingBytes = 1024 * 1024;

}  // namespace

void give_large_blocks_their_own_mappings() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
  // A pad of 0 asks for no spare room to be kept at the top of the heap.
  malloc_trim(0);
#endif
}

}  // namespace orvanta::platform
