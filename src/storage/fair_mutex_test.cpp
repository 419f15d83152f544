#include "src/storage/fair_mutex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace velpra::storage {
namespace {

// A holder that takes the lock again right after letting it go comes after the one that was
// already waiting, the way a bulk action's next series waits for a page's fetch.
TEST(FairMutex, AWaiterGoesBeforeTheHolderTakingTheLockAgain) {
  FairMutex mutex;
  std::string order;
  mutex.lock();
  std::thread waiter([&] {
    mutex.lock();
    order += "waiter ";
    mutex.unlock();
  });
  while (mutex.waiting() != 1) std::this_thread::yield();
  mutex.unlock();
  mutex.lock();
  order += "holder";
  mutex.unlock();
  waiter.join();
  EXPECT_EQ(order, "waiter holder");
  EXPECT_EQ(mutex.waiting(), 0u);
}

}  // namespace
}  // namespace velpra::storage
