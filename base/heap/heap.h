#pragma once
// The process heap: which allocator serves it, and handing its freed pages back to the system.

namespace velpra::heap {

enum class Allocator { System, Jemalloc };

// The allocator that serves malloc in this process: jemalloc where the program is linked with it
// (the default build), else the C library's.
Allocator allocator();

// Hands the pages of freed allocations back to the system now, rather than when the allocator
// would on its own: after the image cache let go of pictures. Safe on any thread; it may wait a
// few milliseconds for the allocator's own thread, so not on the UI thread.
void release_freed_pages();

}  // namespace velpra::heap
