// Windows' heap gives a large block pages of their own and returns them to the system when the
// block is freed, and offers no setting for that bound: the first call has nothing to do.
#include <windows.h>

#include "platform/memory.hpp"

namespace orvanta::platform {

void give_large_blocks_their_own_mappings() {}

void return_free_memory() { ::HeapCompact(::GetProcessHeap(), 0); }

}  // namespace orvanta::platform
