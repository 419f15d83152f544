#pragma once
// The sort of a table: one column and its direction. No sort is an absent `ColumnSort`.

#include <cstdint>

#include "base/text/shared_string.h"

namespace vorl::components {

enum class SortDirection : std::uint8_t { Ascending = 0, Descending = 1 };

struct ColumnSort {
  velpra::text::SharedString column;  // the sorted column's key
  SortDirection direction = SortDirection::Ascending;
  friend bool operator==(const ColumnSort&, const ColumnSort&) = default;
};

}  // namespace vorl::components
