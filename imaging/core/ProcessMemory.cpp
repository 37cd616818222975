#include "ProcessMemory.h"

#include <malloc.h>

#include <mutex>

namespace imaging {

// A progressive photo's decode takes tens of megabytes at once. By default
// glibc maps such blocks afresh for every picture and returns them to the
// system after it, so each picture pays for page faults and zeroing again;
// kept in the heap, the memory of one picture serves the next (measured: a
// 22-megapixel progressive photo in 0.6 x the time). One heap for all
// threads, because a heap per thread would keep a large picture's memory
// once for every worker, while the decode budget lets only one large decode
// hold it at a time. Process-wide settings, made once.
void keepLargeBlocksForReuse()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_ARENA_MAX, 1);
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
    });
}

} // namespace imaging
