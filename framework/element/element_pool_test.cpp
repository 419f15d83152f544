// The element pool hands a dropped block back for the next element of its size, keeps nothing it
// cannot hand back, and stays within its bound.
#include "framework/element/element_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "framework/element/div.h"
#include "framework/element/element.h"

namespace fw {
namespace {

TEST(ElementPool, HandsADroppedBlockBackForTheSameSize) {
  struct Case {
    std::size_t dropped, taken;
    bool reused;
  };
  const Case cases[] = {
      {976, 976, true},   // a div's size
      {961, 990, true},   // one size class
      {64, 1000, false},  // another class
      {1, 32, true},      // the smallest class
  };
  for (const auto& c : cases) {
    void* a = take_element_block(c.dropped);
    give_element_block(a, c.dropped);
    void* b = take_element_block(c.taken);
    EXPECT_EQ(a == b, c.reused) << c.dropped << " then " << c.taken;
    give_element_block(b, c.taken);
  }
  // A block larger than any class goes back to the general allocator.
  const std::size_t held = pooled_element_blocks();
  give_element_block(take_element_block(8192), 8192);
  EXPECT_EQ(pooled_element_blocks(), held);
}

TEST(ElementPool, AnElementsBoxIsReusedByTheNext) {
  const void* first = nullptr;
  {
    AnyElement e(div().id("a").on_hover([](bool, Window&, App&) {}));
    first = e.get();
  }
  AnyElement again(div().id("b").on_hover([](bool, Window&, App&) {}));
  EXPECT_EQ(again.get(), first);
}

TEST(ElementPool, ASharedElementsBoxComesFromThePoolAndGoesBack) {
  const void* box = nullptr;
  {
    auto shared = std::allocate_shared<AnyElement>(ElementPoolAllocator<AnyElement>(),
                                                   AnyElement(div().id("a")));
    box = shared.get();
    EXPECT_TRUE(*shared);
  }
  // The next box of that size is the same block, and its element is still reached through it.
  auto again = std::allocate_shared<AnyElement>(ElementPoolAllocator<AnyElement>(),
                                                AnyElement(div().id("b")));
  EXPECT_EQ(static_cast<const void*>(again.get()), box);
  EXPECT_TRUE(*again);
}

TEST(ElementPool, KeepsNoMoreThanItsBound) {
  constexpr std::size_t kSize = 4096;
  const std::size_t held = pooled_element_blocks();
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < kMostPooledBytes / kSize + 64; ++i) {
    blocks.push_back(take_element_block(kSize));
  }
  for (void* b : blocks) give_element_block(b, kSize);
  EXPECT_LE((pooled_element_blocks() - held) * kSize, kMostPooledBytes);
  EXPECT_GE(pooled_element_blocks() - held, kMostPooledBytes / kSize / 2);
  for (void*& b : blocks) b = take_element_block(kSize);
  for (void* b : blocks) give_element_block(b, kSize);
}

TEST(ElementPool, ABlockMayBeDroppedOnAnotherThread) {
  void* block = take_element_block(500);
  std::size_t held = 0;
  std::thread([&] {
    give_element_block(block, 500);
    held = pooled_element_blocks();
  }).join();
  EXPECT_EQ(held, 1u);
}

}  // namespace
}  // namespace fw
