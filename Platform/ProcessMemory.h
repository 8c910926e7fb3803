#pragma once
// How the process's allocator hands memory back to the system.

#include <cstddef>

namespace ProcessMemory {

// Keeps freed memory below `retained` bytes for reuse instead of returning it to the system at
// once, and serves blocks up to the allocator's largest heap size from the heap. A process that
// handles one large message after another then stops paying for fresh pages each time; blocks
// larger than that still come from and go back to the system directly, so one huge message does
// not stay resident.
void keepFreedMemoryForReuse(std::size_t retained);

}  // namespace ProcessMemory
