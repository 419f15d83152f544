#include "base/heap/heap.h"

#include <malloc.h>

#include <cstddef>

// jemalloc's control entry: present only where jemalloc serves the heap.
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

// jemalloc reads its options from here. Freed pages are handed back on a thread of its own as
// they age, not inside whichever malloc or free (a UI frame's) finds their time is up.
extern "C" const char* malloc_conf;
const char* malloc_conf = "background_thread:true";

namespace velpra::heap {

Allocator allocator() {
  const char* version = nullptr;
  std::size_t size = sizeof version;
  return mallctl != nullptr && mallctl("version", &version, &size, nullptr, 0) == 0
             ? Allocator::Jemalloc
             : Allocator::System;
}

void release_freed_pages() {
  if (allocator() == Allocator::Jemalloc) {
    // 4096 names every arena at once (MALLCTL_ARENAS_ALL).
    (void)mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    return;
  }
  malloc_trim(0);
}

}  // namespace velpra::heap
