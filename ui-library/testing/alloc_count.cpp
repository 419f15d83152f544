/*
 * Replaces the program's global operator new and delete with versions over malloc and free that
 * count as they go. Each form of new shown here passes through one helper, which raises the total
 * and, for requests at or above a set size, a second counter. The counters are relaxed atomics:
 * they count across threads but order no other memory.
 */
#include "ui-library/testing/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocations{0};
// The largest size_t, so that ordinary requests stay below the threshold until a watch is set.
std::atomic<std::size_t> watched_from{static_cast<std::size_t>(-1)};
std::atomic<std::size_t> watched{0};

void* counted(std::size_t size, std::size_t alignment = 0) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (size >= watched_from.load(std::memory_order_relaxed)) {
    watched.fetch_add(1, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which the check below would take for a failure.
  if (size == 0) size = 1;
  // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 *
  // 64 = 128.
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace vorl::testing {
std::size_t allocation_count() { return allocations.load(std::memory_order_relaxed); }
void watch_allocations_from(std::size_t bytes) {
  watched.store(0, std::memory_order_relaxed);
  watched_from.store(bytes, std::memory_order_relaxed);
}
std::size_t watched_allocation_count() { return watched.load(std::memory_order_relaxed); }
}  // namespace vorl::testing

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, std::align_val_t al) {
  return counted(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return counted(size, static_cast<std::size_t>(al));
}
// An exception leaving a noexcept function would end the program, so failure becomes null here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
// Blocks from malloc and aligned_alloc are both released by free, so size and alignment can be
// ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
