#include "base/heap/heap.h"

#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>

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

namespace {

// The pages freed and not handed back yet, over every arena (4096 names them all at once,
// MALLCTL_ARENAS_ALL); none where jemalloc keeps no statistics.
std::optional<std::size_t> dirty_pages() {
  std::uint64_t epoch = 1;
  std::size_t size = sizeof epoch;
  if (mallctl("epoch", &epoch, &size, &epoch, size) != 0) return std::nullopt;
  std::size_t pages = 0;
  size = sizeof pages;
  if (mallctl("stats.arenas.4096.pdirty", &pages, &size, nullptr, 0) != 0) return std::nullopt;
  return pages;
}

}  // namespace

void release_freed_pages() {
  if (allocator() != Allocator::Jemalloc) {
    malloc_trim(0);
    return;
  }
  // A purge does nothing while jemalloc's own thread purges the same arena, which hands back only
  // the pages old enough: asked again once that is done, a few times at most.
  for (int tries = 0; tries < 4; ++tries) {
    const auto before = dirty_pages();
    (void)mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    const auto after = dirty_pages();
    if (!before || !after || *after * 2 <= *before) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace velpra::heap
