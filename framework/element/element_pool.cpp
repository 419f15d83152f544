#include "framework/element/element_pool.h"

#include <array>
#include <new>

namespace fw {
namespace {

constexpr std::size_t kGrain = 32;
constexpr std::size_t kLargest = 4096;
constexpr std::size_t kClasses = kLargest / kGrain;

struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  std::array<FreeBlock*, kClasses> heads{};
  std::size_t bytes = 0;
  std::size_t blocks = 0;
  ~Lists();
};

// Set once this thread's lists are gone (its thread-local objects are being destroyed), so that
// an element dropped later goes straight back to the general allocator.
thread_local bool lists_gone = false;
thread_local Lists lists;

Lists::~Lists() {
  lists_gone = true;
  for (FreeBlock* head : heads) {
    while (head) {
      FreeBlock* next = head->next;
      ::operator delete(head);
      head = next;
    }
  }
}

std::size_t class_of(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }

}  // namespace

void* take_element_block(std::size_t size) {
  if (size > kLargest || lists_gone) return ::operator new(size);
  const std::size_t c = class_of(size);
  Lists& l = lists;
  if (FreeBlock* b = l.heads[c]) {
    l.heads[c] = b->next;
    l.bytes -= (c + 1) * kGrain;
    --l.blocks;
    return b;
  }
  return ::operator new((c + 1) * kGrain);
}

void give_element_block(void* block, std::size_t size) noexcept {
  if (!block) return;
  // Blocks are given back unsized: one taken through the lists may be dropped after they are gone.
  if (size > kLargest || lists_gone) return ::operator delete(block);
  const std::size_t c = class_of(size);
  Lists& l = lists;
  if (l.bytes + (c + 1) * kGrain > kMostPooledBytes) return ::operator delete(block);
  auto* b = static_cast<FreeBlock*>(block);
  b->next = l.heads[c];
  l.heads[c] = b;
  l.bytes += (c + 1) * kGrain;
  ++l.blocks;
}

std::size_t pooled_element_blocks() { return lists_gone ? 0 : lists.blocks; }

}  // namespace fw
