// Handing memory that the program freed back to the system. The allocator keeps freed memory for
// later use in arenas of its own (one per thread that allocated it); after a burst of large
// allocations that is much more than the program goes on to need.
#pragma once

namespace orvanta::platform {

// From now on every block of 1 MiB or more gets a mapping of its own, returned to the system
// when it is freed. (glibc otherwise raises that bound to the size of the largest block freed,
// and serves the next such block from a thread's arena, which keeps it after it is freed.) Once
// per process; later calls do nothing.
void give_large_blocks_their_own_mappings();

// Returns the free memory of every arena to the system, as far as the allocator can. Takes a few
// milliseconds on a large heap: for after a large allocation was freed, not for every small one.
void return_free_memory();

}  // namespace orvanta::platform
