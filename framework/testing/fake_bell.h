#pragma once
// A bell for tests: counts its rings (header only).

#include <cstddef>

#include "framework/platform/bell.h"

namespace fw::testing {

class FakeBell final : public platform::Bell {
 public:
  void ring() override { ++rings_; }
  std::size_t rings() const { return rings_; }

 private:
  std::size_t rings_ = 0;
};

}  // namespace fw::testing
