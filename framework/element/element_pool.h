#pragma once
// Blocks for elements and the parts they box. A frame builds and drops thousands of elements of a
// few sizes; a free list per size hands the same blocks back for a fraction of what the general
// allocator spends on blocks that large. Each thread keeps its own lists and at most
// `kMostPooledBytes` in them; a block may be given back on another thread than took it.

#include <cstddef>

namespace fw {

inline constexpr std::size_t kMostPooledBytes = std::size_t{16} << 20;

// A block of at least `size` bytes, aligned as `operator new` aligns.
void* take_element_block(std::size_t size);
// Returns a block `take_element_block(size)` gave, with the same size.
void give_element_block(void* block, std::size_t size) noexcept;

// How many blocks this thread holds for reuse (for tests).
std::size_t pooled_element_blocks();

// An allocator over the pool, for `std::allocate_shared` of the shared parts a frame makes anew
// for each of many elements (their click records, the boxes that carry a table's cells).
template <class T>
struct PooledAllocator {
  using value_type = T;
  PooledAllocator() = default;
  template <class U>
  PooledAllocator(const PooledAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(take_element_block(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { give_element_block(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const PooledAllocator<U>&) const noexcept {
    return true;
  }
};

// Class allocation functions for a type allocated through the pool.
#define FW_POOLED_ALLOCATION                                                             \
  static void* operator new(std::size_t size) { return ::fw::take_element_block(size); } \
  static void operator delete(void* block, std::size_t size) noexcept {                  \
    ::fw::give_element_block(block, size);                                               \
  }

}  // namespace fw
