#pragma once
// A range of bytes in UTF-8 text, both ends on character boundaries.

#include <cstddef>

namespace vorl::components {

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start >= end; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace vorl::components
