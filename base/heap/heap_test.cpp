#include "base/heap/heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/sanitizer.h"

extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

namespace velpra::heap {
namespace {

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

// The build links jemalloc unless told not to (or sanitizers replace the allocator), and a link
// that dropped it would lose its speed without a word.
TEST(Heap, IsServedByTheAllocatorTheBuildChose) {
#ifdef VELPRA_HEAP_JEMALLOC
  ASSERT_EQ(allocator(), Allocator::Jemalloc);
  bool background = false;
  std::size_t size = sizeof background;
  ASSERT_EQ(mallctl("opt.background_thread", &background, &size, nullptr, 0), 0);
  EXPECT_TRUE(background);
#else
  EXPECT_EQ(allocator(), Allocator::System);
#endif
}

// 64 MB freed in 16 KB blocks stays resident until handed back: every 64th block is held, so
// that the freed ones are holes no allocator gives back by itself as it frees them.
TEST(Heap, FreedPagesGoBackToTheSystemWhenReleased) {
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "the address sanitizer keeps freed blocks in quarantine";
  }
  constexpr std::size_t kBlock = 16 * 1024;
  constexpr std::size_t kBlocks = 4096;
  std::vector<char*> blocks;
  blocks.reserve(kBlocks);
  for (std::size_t i = 0; i < kBlocks; ++i) {
    auto* b = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(b, nullptr);
    for (std::size_t k = 0; k < kBlock; k += 4096) b[k] = static_cast<char>(i);
    blocks.push_back(b);
  }
  for (std::size_t i = 0; i < kBlocks; ++i) {
    if (i % 64 != 63) std::free(std::exchange(blocks[i], nullptr));
  }
  const long freed = resident_kib();
  release_freed_pages();
  const long released = resident_kib();
  for (char* b : blocks) std::free(b);
  ASSERT_GT(freed, 0);
  EXPECT_GT(freed - released, 32 * 1024) << freed << " KiB before, " << released << " after";
}

}  // namespace
}  // namespace velpra::heap
