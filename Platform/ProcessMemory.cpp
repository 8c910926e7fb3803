#include "Platform/ProcessMemory.h"

#include <malloc.h>

namespace ProcessMemory {

void keepFreedMemoryForReuse(std::size_t retained) {
  // glibc's ceiling for the mmap threshold on 64-bit systems.
  constexpr int largestHeapBlock = 32 * 1024 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(retained));
}

}  // namespace ProcessMemory
