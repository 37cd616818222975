#pragma once
// How the process keeps freed memory, tuned once for decoding large
// progressive JPEGs one after another on several threads.

namespace imaging {

// Safe to call any number of times, from any thread. To take full effect it
// must come before the threads that convert first allocate memory: the
// component calls it when an instance is created, and every conversion
// calls it too.
void keepLargeBlocksForReuse();

} // namespace imaging
