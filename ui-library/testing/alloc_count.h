#pragma once
// Counts the allocations of the whole program (every form of operator new), so that a test can
// show that a path allocates nothing. The counting allocator lives in alloc_count.cpp; a program
// other than the test program takes that file in whole.

#include <cstddef>

namespace vorl::testing {

// Allocations made so far by any thread.
std::size_t allocation_count();

// Allocations of at least `bytes` made by any thread since this was last called (one size is
// watched at a time): how a test sees whether a large buffer was copied.
void watch_allocations_from(std::size_t bytes);
std::size_t watched_allocation_count();

// The allocations made while `f()` runs.
template <class F>
std::size_t allocations_during(F&& f) {
  const auto before = allocation_count();
  f();
  return allocation_count() - before;
}

}  // namespace vorl::testing
